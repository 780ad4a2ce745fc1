#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"

namespace quellix {

// What a NotificationHandler drives on its surface; played by the island's view model (the
// menu-bar surface has none). Main thread only.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;

    // The surface shows no expanded content.
    virtual bool appearsCollapsed() const = 0;
    // The prompt of this escalation is on screen now (not taken off it by a close or by
    // another page).
    virtual bool isPresentingEscalation(const QString &escalationId) const = 0;

    virtual void presentEscalation(const Escalation &escalation) = 0;
    virtual void presentEventNotification(const Incident &incident, const Event &event) = 0;
    virtual void transitionToIncidentDetail(const Incident &incident) = 0;
    // Closes whatever was shown; closing twice is harmless.
    virtual void onNotificationDismissed() = 0;
};

} // namespace quellix
