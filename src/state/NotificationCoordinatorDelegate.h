#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"

#include <QString>

namespace quellix {

// The surface that shows what the coordinator lets through: an escalation prompt or one
// event of the pinned incident. Played by NotificationHandler. Main thread only.
class NotificationCoordinatorDelegate {
public:
    virtual ~NotificationCoordinatorDelegate() = default;

    // Takes the escalation as the active one and presents it.
    virtual void showEscalationPrompt(const Escalation &escalation) = 0;
    // Takes the incident's event as the active event notification and presents it.
    virtual void showEventNotification(const Incident &incident, const Event &event) = 0;
    // Drops the active escalation when it has this id; otherwise does nothing.
    virtual void clearEscalation(const QString &id) = 0;

    // True while an escalation is active and still in front of the user: its prompt on screen,
    // or its notification posted and not closed. A page taken off screen stops counting.
    virtual bool isShowingEscalationPrompt() const = 0;
    // True while the surface shows nothing expanded (always, without a presenter).
    virtual bool appearsCollapsed() const = 0;
};

} // namespace quellix
