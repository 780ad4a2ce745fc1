#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "state/NotificationCoordinatorDelegate.h"
#include "state/NotificationObserver.h"
#include "state/NotificationRateLimiter.h"
#include "state/TestNotificationOutcome.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// The one entry through which the sync hands a found escalation or a new event of the pinned
// incident to the surfaces: applies the mute preference (read on every call) and two rate
// limits, shows each item on one delegate, tells every observer, clears finished escalations
// everywhere and answers test requests. Main thread only.
//
// Pages: the limit counts pages let through, not showings: a page admitted and not ended since
// (its prompt or notification closed without an answer) is shown again without a slot. Of
// several pages the service lists, one the user has not seen goes before one closed
// unanswered. A page held back for a passing reason (the limit, a prompt showing, mute) is
// not forgotten: once nothing holds it back, escalationAwaitsShowing() makes the next poll
// fetch it; and when the limit held it back, the end of the limit's window calls
// onEscalationMayShow, so that a poll runs then instead of waiting for something to change.
class NotificationCoordinator {
public:
    using TestNotificationOutcome = quellix::TestNotificationOutcome;

    static constexpr int escalationLimit = 3;
    static constexpr double escalationWindow = 300;
    static constexpr int eventLimit = 5;
    static constexpr double eventWindow = 60;

    // `now` is the limiters' clock (the wall clock when left empty); `timers` schedule the end
    // of the escalation limit's window, `pageWindow` seconds long.
    explicit NotificationCoordinator(NotificationRateLimiter::Clock now = {},
                                     std::shared_ptr<TimerSource> timers = TimerSource::system(),
                                     double pageWindow = escalationWindow);
    ~NotificationCoordinator();
    NotificationCoordinator(const NotificationCoordinator &) = delete;
    NotificationCoordinator &operator=(const NotificationCoordinator &) = delete;

    // Whether an answer to the escalation has been recorded or is being recorded (the app's
    // answer-once repository): such a page is not offered again while the service still lists
    // it. Unset: none is.
    std::function<bool(const QString &escalationId)> isAnswered;
    // The escalation limit's window ended while a page it held back is still waiting (the app
    // runs the app-state poll now).
    std::function<void()> onEscalationMayShow;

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
    // withdrawn) is cleared on every surface, so that its prompt does not hold back the next;
    // the list is kept as the pages waiting to be shown.
    void updateListedEscalations(const QList<Escalation> &listed);
    // The page to offer of `escalations` (see above); none when every one has been answered.
    std::optional<Escalation> escalationToOffer(const QList<Escalation> &escalations) const;
    TestNotificationOutcome triggerTestNotification();

    bool anyDelegateShowingEscalation() const;
    // A listed page is not in front of the user and could be shown now.
    bool escalationAwaitsShowing() const;
    // Handed to the surfaces and not ended since (shown again without a slot).
    bool wasPresented(const QString &escalationId) const { return m_presentedEscalations.contains(escalationId); }
    bool hasCollapsedDelegate() const;
    bool allDelegatesCollapsed() const;

    int delegateCount() const { return int(m_delegates.size()); }
    int observerCount() const { return int(m_observers.size()); }

private:
    bool answered(const QString &escalationId) const { return isAnswered && isAnswered(escalationId); }
    // While a listed page waits for room in the limit: a timer for the end of its window.
    void scheduleWindowEnd();
    void scheduleWindowEndIfWaiting();

    QList<std::shared_ptr<NotificationCoordinatorDelegate>> m_delegates;
    QList<std::shared_ptr<NotificationObserver>> m_observers;
    OLogger m_log;
    // Mutable: asking whether there is room drops the admissions that stopped counting.
    mutable NotificationRateLimiter m_escalationRateLimiter;
    NotificationRateLimiter m_eventRateLimiter;
    NotificationRateLimiter::Clock m_now;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_windowEnd;
    // Escalations handed to the surfaces and not cleared since.
    QSet<QString> m_presentedEscalations;
    // The pages the service listed last, in its order.
    QList<Escalation> m_listedEscalations;
};

} // namespace quellix
