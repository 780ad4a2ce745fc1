#pragma once

#include "model/Escalation.h"
#include "model/Event.h"
#include "model/Incident.h"

#include <QList>

#include <optional>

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
    // A page the service lists is not in front of the user and nothing holds it back any more
    // (no prompt showing, not muted, room in the rate limit or a page shown before): the next
    // poll fetches whatever the probe says, so the page reaches the user at that poll.
    virtual bool escalationAwaitsShowing() const = 0;

    virtual void escalationFound(const Escalation &escalation) = 0;
    // The service's whole list of pages now, in its order: pages shown earlier and gone since
    // end everywhere; the others wait to be shown.
    virtual void updateListedEscalations(const QList<Escalation> &listed) = 0;
    // Which of `escalations` to offer: the first the user has not seen, else the first shown
    // before and closed unanswered; none when every one has been answered.
    virtual std::optional<Escalation> escalationToOffer(const QList<Escalation> &escalations) const = 0;
    virtual void newEventFound(const Incident &incident, const Event &event) = 0;
};

} // namespace quellix
