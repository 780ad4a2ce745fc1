#include "state/NotificationCoordinator.h"

#include "base/AnalyticsEvents.h"
#include "base/NotificationPreference.h"

#include <algorithm>

namespace quellix {

NotificationCoordinator::NotificationCoordinator(NotificationRateLimiter::Clock now)
    : m_log(LoggerFactory::logger(QStringLiteral("notifications"))),
      m_escalationRateLimiter(escalationLimit, escalationWindow, now),
      m_eventRateLimiter(eventLimit, eventWindow, now)
{
}

void NotificationCoordinator::addDelegate(std::shared_ptr<NotificationCoordinatorDelegate> delegate)
{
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
    if (!NotificationPreference::isEnabled()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping escalation - notifications disabled"));
        return;
    }
    if (anyDelegateShowingEscalation()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping escalation - already showing prompt"));
        return;
    }
    if (!m_escalationRateLimiter.shouldAllow()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Rate limited escalation %1 - %2 shown in window")
                        .arg(escalation.id, QString::number(m_escalationRateLimiter.countInWindow())));
        return;
    }
    // Copies: a callee may add or remove entries while being called.
    if (!m_delegates.isEmpty()) {
        const auto first = m_delegates.first();
        first->showEscalationPrompt(escalation);
    }
    m_escalationRateLimiter.record();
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
    const auto collapsed = std::find_if(m_delegates.cbegin(), m_delegates.cend(),
                                        [](const auto &delegate) { return delegate->appearsCollapsed(); });
    if (collapsed == m_delegates.cend()) {
        m_log.debug(QStringLiteral("[NotificationCoordinator] Skipping event notification - no collapsed delegate"));
        return;
    }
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
    const auto delegates = m_delegates;
    for (const auto &delegate : delegates)
        delegate->clearEscalation(id);
    const auto observers = m_observers;
    for (const auto &observer : observers)
        observer->escalationCleared(id);
}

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
    return std::all_of(m_delegates.cbegin(), m_delegates.cend(),
                       [](const auto &delegate) { return delegate->appearsCollapsed(); });
}

} // namespace quellix
