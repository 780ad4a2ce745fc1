/*
 * Passes escalations and events through the mute preference, the surfaces' own state and a rate
 * limit, then hands what is left to one delegate and to the observers. Escalations carry state
 * between calls: the ids handed out, the last list from the service and one pending timer.
 * Updating the list or clearing an id changes that state and then checks whether a timer is
 * needed. When it fires, the owner is asked to poll, so a held page can come back through
 * escalationFound. Events keep no such state: one turned away here is dropped.
 */
#include "state/NotificationCoordinator.h"

#include "base/AnalyticsEvents.h"
#include "base/NotificationPreference.h"

#include <algorithm>

namespace quellix {

// Both limiters are declared before m_now, so they take their copies of the clock before it is
// moved from.
NotificationCoordinator::NotificationCoordinator(NotificationRateLimiter::Clock now, std::shared_ptr<TimerSource> timers,
                                                 double pageWindow)
    : m_log(LoggerFactory::logger(QStringLiteral("notifications"))),
      m_escalationRateLimiter(escalationLimit, pageWindow, now),
      m_eventRateLimiter(eventLimit, eventWindow, now),
      m_now(now ? std::move(now) : NotificationRateLimiter::Clock(NotificationRateLimiter::systemNow)),
      m_timers(timers ? std::move(timers) : TimerSource::system())
{
}

NotificationCoordinator::~NotificationCoordinator()
{
    // The timer's callback captures this as a raw pointer, so a pending timer must not outlive the
    // coordinator.
    if (m_windowEnd)
        m_windowEnd->cancel();
}

void NotificationCoordinator::addDelegate(std::shared_ptr<NotificationCoordinatorDelegate> delegate)
{
    // Null is refused here and in addObserver, which lets every loop below call its entries
    // without a check.
    if (delegate)
        m_delegates.append(std::move(delegate));
}

void NotificationCoordinator::removeDelegate(const NotificationCoordinatorDelegate *delegate)
{
    m_delegates.removeIf([delegate](const auto &entry) { return entry.get() == delegate; });
}

void NotificationCoordinator::addObserver(std::shared_ptr<NotificationObserver> observer)
{
    if (observer)
        m_observers.append(std::move(observer));
}

void NotificationCoordinator::removeObserver(const NotificationObserver *observer)
{
    m_observers.removeIf([observer](const auto &entry) { return entry.get() == observer; });
}

void NotificationCoordinator::escalationFound(const Escalation &escalation)
{
    // Mute and a prompt already showing are tested before the limit, so a page stopped by either
    // uses no slot.
    if (!NotificationPreference::isEnabled()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping escalation - notifications disabled"));
        return;
    }
    if (anyDelegateShowingEscalation()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping escalation - already showing prompt"));
        return;
    }
    // A page let through and not ended since is shown again without using the limit: it counts
    // escalations, not showings.
    const bool admitted = m_presentedEscalations.contains(escalation.id);
    // Asking for room takes no slot; record() below does. With a limit of 3, a fourth new page
    // inside the window stops here, while any of the first three passes again if it has not been
    // cleared.
    if (!admitted && !m_escalationRateLimiter.shouldAllow()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Rate limited escalation %1 - %2 shown in window")
                        .arg(escalation.id, QString::number(m_escalationRateLimiter.countInWindow())));
        scheduleWindowEnd();
        return;
    }
    // Copies: a callee may add or remove entries while being called.
    if (!m_delegates.isEmpty()) {
        // Only the delegate added first shows the prompt, whereas clearing goes to all of them.
        const auto first = m_delegates.first();
        first->showEscalationPrompt(escalation);
    }
    if (!admitted)
        m_escalationRateLimiter.record();
    // The id stays until escalationCleared removes it, so closing a prompt without an answer
    // leaves the page admitted.
    m_presentedEscalations.insert(escalation.id);
    const auto observers = m_observers;
    for (const auto &observer : observers)
        observer->escalationPresented(escalation);
}

void NotificationCoordinator::newEventFound(const Incident &incident, const Event &event)
{
    if (!NotificationPreference::isEnabled()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping event - notifications disabled"));
        return;
    }
    // Delegates are tried in the order they were added, and the first collapsed one takes the
    // event.
    const auto collapsed = std::find_if(m_delegates.cbegin(), m_delegates.cend(),
                                        [](const auto &delegate) { return delegate->appearsCollapsed(); });
    if (collapsed == m_delegates.cend()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping event notification - no collapsed delegate"));
        return;
    }
    // The shared pointer is copied because the iterator would dangle if the call below changed
    // m_delegates.
    const std::shared_ptr<NotificationCoordinatorDelegate> target = *collapsed;
    if (!m_eventRateLimiter.shouldAllow()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Rate limited event - %1 shown in window")
                        .arg(m_eventRateLimiter.countInWindow()));
        return;
    }
    target->showEventNotification(incident, event);
    m_eventRateLimiter.record();
    m_log.track(EventNotificationShown(incident.id, event.id, event.type.rawValue()));
    const auto observers = m_observers;
    for (const auto &observer : observers)
        observer->eventPresented(incident, event);
}

void NotificationCoordinator::escalationCleared(const QString &id)
{
    // Removed before anyone is told, so a callee that asks wasPresented() already gets false. The
    // slot the page used is not given back.
    m_presentedEscalations.remove(id);
    const auto delegates = m_delegates;
    for (const auto &delegate : delegates)
        delegate->clearEscalation(id);
    const auto observers = m_observers;
    for (const auto &observer : observers)
        observer->escalationCleared(id);
    // The next listed page may be the one the limit holds back now.
    scheduleWindowEndIfWaiting();
}

void NotificationCoordinator::updateListedEscalations(const QList<Escalation> &listed)
{
    QSet<QString> listedIds;
    for (const Escalation &escalation : listed)
        listedIds.insert(escalation.id);
    // Stored before the clearing below, because escalationCleared reads this list to decide
    // whether a timer is needed.
    m_listedEscalations = listed;
    // A separate set, since escalationCleared removes from m_presentedEscalations during the loop.
    // With A and B presented and B and C listed, only A is cleared.
    const QSet<QString> gone = m_presentedEscalations - listedIds;
    for (const QString &id : gone) {
        m_log.info(QStringLiteral("[NotificationCoordinator] Escalation ") + id
                   + QStringLiteral(" is no longer listed; clearing it"));
        escalationCleared(id);
    }
    scheduleWindowEndIfWaiting();
}

void NotificationCoordinator::scheduleWindowEndIfWaiting()
{
    // A page the user has not seen that waits for room in the limit is fetched when the
    // window ends, even though nothing the probe sees changes then.
    const std::optional<Escalation> next = escalationToOffer(m_listedEscalations);
    // A page already presented needs no slot, so it never starts a timer.
    if (next && !m_presentedEscalations.contains(next->id) && m_escalationRateLimiter.nextAdmissionAt())
        scheduleWindowEnd();
}

std::optional<Escalation> NotificationCoordinator::escalationToOffer(const QList<Escalation> &escalations) const
{
    // Remembers the first closed page as a fallback. For A closed, B answered and C unseen, the
    // result is C; without C it is A.
    const Escalation *closed = nullptr;
    for (const Escalation &escalation : escalations) {
        if (answered(escalation.id))
            continue;
        if (!m_presentedEscalations.contains(escalation.id))
            return escalation;
        if (!closed)
            closed = &escalation;
    }
    return closed ? std::optional<Escalation>(*closed) : std::nullopt;
}

// Follows the preference of escalationToOffer: an unseen listed page settles the result alone.
// With the limit full this is false, even if a closed page could be shown without a slot.
bool NotificationCoordinator::escalationAwaitsShowing() const
{
    if (!NotificationPreference::isEnabled() || anyDelegateShowingEscalation())
        return false;
    // A listed page never shown goes first, within the limit; otherwise any page shown and not
    // answered waits, listed or not (none was listed since it was handed out).
    for (const Escalation &escalation : m_listedEscalations)
        if (!answered(escalation.id) && !m_presentedEscalations.contains(escalation.id))
            return m_escalationRateLimiter.shouldAllow();
    return std::any_of(m_presentedEscalations.cbegin(), m_presentedEscalations.cend(),
                       [this](const QString &id) { return !answered(id); });
}

void NotificationCoordinator::scheduleWindowEnd()
{
    // A set handle means a timer is pending, so repeated calls keep to one timer.
    if (m_windowEnd)
        return;
    const std::optional<QDateTime> freeAt = m_escalationRateLimiter.nextAdmissionAt();
    if (!freeAt)
        return;
    // A slot free in 90 seconds gives 90000 ms; a moment already past gives 0 instead of a
    // negative delay.
    const qint64 delay = std::max<qint64>(0, m_now().msecsTo(*freeAt));
    m_log.debug(QStringLiteral("[NotificationCoordinator] A page waits for the rate limit; polling again in ")
                + QString::number(delay) + QStringLiteral(" ms"));
    m_windowEnd = m_timers->singleShot(std::chrono::milliseconds(delay), [this] {
        // Must come first: with the handle still set, the scheduleWindowEnd() call below would
        // return at once.
        m_windowEnd.reset();
        // The wall clock may have been set back meanwhile: wait for the window again.
        if (m_escalationRateLimiter.nextAdmissionAt()) {
            scheduleWindowEnd();
            return;
        }
        // Checked afresh, because mute, an open prompt or an answer may have changed things during
        // the wait.
        if (onEscalationMayShow && escalationAwaitsShowing())
            onEscalationMayShow();
    });
}

// Touches no delegate and no limiter: the caller gets the outcome with its texts, and a test uses
// no slot.
NotificationCoordinator::TestNotificationOutcome NotificationCoordinator::triggerTestNotification()
{
    if (!NotificationPreference::isEnabled()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Test requested but notifications are muted"));
        return TestNotificationOutcome::notificationsMuted();
    }
    if (anyDelegateShowingEscalation()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Test blocked - real escalation already showing"));
        return TestNotificationOutcome::existingEscalationActive();
    }
    m_log.info(QStringLiteral("[NotificationCoordinator] Test notification fired"));
    return TestNotificationOutcome::sent(
        {QStringLiteral("Test notification"), QStringLiteral("This is what notifications will look like when you're paged")});
}

bool NotificationCoordinator::anyDelegateShowingEscalation() const
{
    return std::any_of(m_delegates.cbegin(), m_delegates.cend(),
                       [](const auto &delegate) { return delegate->isShowingEscalationPrompt(); });
}

bool NotificationCoordinator::hasCollapsedDelegate() const
{
    return std::any_of(m_delegates.cbegin(), m_delegates.cend(),
                       [](const auto &delegate) { return delegate->appearsCollapsed(); });
}

bool NotificationCoordinator::allDelegatesCollapsed() const
{
    // True when there are no delegates, while hasCollapsedDelegate() is false then.
    return std::all_of(m_delegates.cbegin(), m_delegates.cend(),
                       [](const auto &delegate) { return delegate->appearsCollapsed(); });
}

} // namespace quellix
