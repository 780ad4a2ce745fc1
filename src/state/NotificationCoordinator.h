#pragma once

#include "base/LoggerFactory.h"
#include "state/NotificationCoordinatorDelegate.h"
#include "state/NotificationObserver.h"
#include "state/NotificationRateLimiter.h"
#include "state/TestNotificationOutcome.h"

#include <QList>
#include <QSet>
#include <memory>

namespace quellix {

// The one entry through which the sync hands a found escalation or a new event of the pinned
// incident to the surfaces: applies the mute preference (read on every call) and two rate
// limits, shows each item on one delegate, tells every observer, clears finished escalations
// everywhere and answers test requests. Main thread only.
class NotificationCoordinator {
public:
    using TestNotificationOutcome = quellix::TestNotificationOutcome;

    static constexpr int escalationLimit = 3;
    static constexpr double escalationWindow = 300;
    static constexpr int eventLimit = 5;
    static constexpr double eventWindow = 60;

    // `now` is the limiters' clock (the wall clock when left empty).
    explicit NotificationCoordinator(NotificationRateLimiter::Clock now = {});

    // No duplicate check: the same object added twice is listed twice.
    void addDelegate(std::shared_ptr<NotificationCoordinatorDelegate> delegate);
    // Removes every entry that is this very object.
    void removeDelegate(const NotificationCoordinatorDelegate *delegate);
    void addObserver(std::shared_ptr<NotificationObserver> observer);
    void removeObserver(const NotificationObserver *observer);

    void escalationFound(const Escalation &escalation);
    void newEventFound(const Incident &incident, const Event &event);
    void escalationCleared(const QString &id);
    // The service's current list of pages: every escalation handed to the surfaces and not
    // cleared since that is no longer listed (answered on another device, by a colleague,
    // withdrawn) is cleared on every surface, so that its prompt does not hold back the next.
    void retainListedEscalations(const QSet<QString> &listedIds);
    TestNotificationOutcome triggerTestNotification();

    bool anyDelegateShowingEscalation() const;
    // An escalation handed out and not cleared is no longer in front of the user.
    bool escalationAwaitsShowing() const { return !m_presentedEscalations.isEmpty() && !anyDelegateShowingEscalation(); }
    bool hasCollapsedDelegate() const;
    bool allDelegatesCollapsed() const;

    int delegateCount() const { return int(m_delegates.size()); }
    int observerCount() const { return int(m_observers.size()); }

private:
    QList<std::shared_ptr<NotificationCoordinatorDelegate>> m_delegates;
    QList<std::shared_ptr<NotificationObserver>> m_observers;
    OLogger m_log;
    NotificationRateLimiter m_escalationRateLimiter;
    NotificationRateLimiter m_eventRateLimiter;
    // Escalations handed to the surfaces and not cleared since.
    QSet<QString> m_presentedEscalations;
};

} // namespace quellix
