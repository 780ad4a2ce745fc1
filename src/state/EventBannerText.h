#pragma once

#include "model/Event.h"

#include <QString>

namespace quellix {

// The three texts of an event's desktop notification. With a detail text: the reference and
// name as title, the personalised title as subtitle and the detail (markdown made plain) as
// body; without one: the reference, the name and the personalised title.
struct EventBannerText {
    QString title;
    QString subtitle;
    QString body;

    EventBannerText(const QString &incidentReference, const QString &incidentName, const Event &event);
    bool operator==(const EventBannerText &) const = default;
};

} // namespace quellix
