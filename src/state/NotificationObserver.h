#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"

#include <QString>

namespace quellix {

// Hears of everything the coordinator hands to a surface; played by SystemNotificationService,
// which mirrors it as desktop notifications. Main thread only.
class NotificationObserver {
public:
    virtual ~NotificationObserver() = default;

    // An escalation has just been handed to the delegates.
    virtual void escalationPresented(const Escalation &escalation) = 0;
    // An event of an incident has just been handed to a delegate.
    virtual void eventPresented(const Incident &incident, const Event &event) = 0;
    // The escalation is finished and must disappear.
    virtual void escalationCleared(const QString &id) = 0;
};

} // namespace quellix
