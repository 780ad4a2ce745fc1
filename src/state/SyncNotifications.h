#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"

#include <QSet>

namespace quellix {

// What the periodic tasks ask of the notification coordinator: whether the surfaces can take
// something now, and the two offers (a found escalation, a new event of the pinned incident).
// The coordinator decides what reaches the user (mute, prompts showing, rate limits).
// Main thread only.
class SyncNotifications {
public:
    virtual ~SyncNotifications();

    // Some delegate shows an escalation prompt (false with no delegates).
    virtual bool anyDelegateShowingEscalation() const = 0;
    // Some delegate appears collapsed (false with no delegates).
    virtual bool hasCollapsedDelegate() const = 0;
    // Every delegate appears collapsed (true with no delegates).
    virtual bool allDelegatesCollapsed() const = 0;
    // A page handed to the surfaces and not ended is no longer in front of the user (its
    // notification was closed, its prompt taken off screen): it is to be shown again.
    virtual bool escalationAwaitsShowing() const = 0;

    virtual void escalationFound(const Escalation &escalation) = 0;
    // The ids of every page the service lists now; pages shown earlier and gone since end.
    virtual void retainListedEscalations(const QSet<QString> &listedIds) = 0;
    virtual void newEventFound(const Incident &incident, const Event &event) = 0;
};

} // namespace quellix
