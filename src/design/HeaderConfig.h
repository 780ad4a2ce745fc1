#pragma once

#include "model/Incident.h"

#include <QString>
#include <optional>

namespace quellix {

// What a header needs to offer actions on one incident.
struct IncidentHeaderActions {
    QString incidentId;
    std::optional<QString> slackChannelURL;
    std::optional<QString> msTeamsChannelURL;
    Incident incident;

    // Its id, both channel links and the incident itself. (The island's header info builds the
    // same value from its own fields.)
    static IncidentHeaderActions fromIncident(const Incident &incident);

    bool operator==(const IncidentHeaderActions &) const = default;
};

// The declarative description of a surface's header row.
struct HeaderConfig {
    // What the title area shows. The first four kinds carry a string; `none` carries nothing.
    struct TitleStyle {
        enum class Kind { incidentReference, copyableReference, flameWithText, text, none };

        static TitleStyle incidentReference(QString reference) { return {Kind::incidentReference, std::move(reference)}; }
        static TitleStyle copyableReference(QString reference) { return {Kind::copyableReference, std::move(reference)}; }
        static TitleStyle flameWithText(QString text) { return {Kind::flameWithText, std::move(text)}; }
        static TitleStyle text(QString text) { return {Kind::text, std::move(text)}; }
        static TitleStyle none() { return {Kind::none, {}}; }

        Kind kind = Kind::none;
        QString value;  // empty for `none`

        // The reference of an incidentReference or copyableReference title.
        std::optional<QString> incidentRefText() const;

        bool operator==(const TitleStyle &) const = default;
    };

    enum class BackDestination { incidents, incidentsFromMenu, menu, dismissEvent, none };

    TitleStyle title;
    BackDestination back = BackDestination::none;
    std::optional<IncidentHeaderActions> incidentActions;
    bool showsGearButton = false;
    bool showsCloseButton = false;
    bool showsPinButton = false;

    // Identity of the title group, from `title` alone: "incidentRef" for both reference kinds,
    // "flameText", "text-" + the text, or "none".
    QString animationIdentity() const;
    // The title carries the flame mark (both reference kinds and flameWithText).
    bool hasFlame() const;

    bool operator==(const HeaderConfig &) const = default;
};

} // namespace quellix
