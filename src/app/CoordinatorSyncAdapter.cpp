/*
 * Forwards the periodic tasks' questions and findings to a notification coordinator it does not
 * own. Each method locks the weak pointer anew, so the coordinator stays alive for that one call
 * and its end is noticed at the next; no answer is kept between calls.
 */
#include "app/CoordinatorSyncAdapter.h"

#include "state/NotificationCoordinator.h"

namespace quellix {

CoordinatorSyncAdapter::CoordinatorSyncAdapter(std::weak_ptr<NotificationCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

bool CoordinatorSyncAdapter::anyDelegateShowingEscalation() const
{
    const auto coordinator = m_coordinator.lock();
    return coordinator && coordinator->anyDelegateShowingEscalation();
}

bool CoordinatorSyncAdapter::hasCollapsedDelegate() const
{
    const auto coordinator = m_coordinator.lock();
    return coordinator && coordinator->hasCollapsedDelegate();
}

bool CoordinatorSyncAdapter::allDelegatesCollapsed() const
{
    const auto coordinator = m_coordinator.lock();
    // The one yes-or-no question that answers true without a coordinator: with no delegates, all
    // of them count as collapsed, while false would suggest that one is open.
    return !coordinator || coordinator->allDelegatesCollapsed();
}

bool CoordinatorSyncAdapter::escalationAwaitsShowing() const
{
    const auto coordinator = m_coordinator.lock();
    return coordinator && coordinator->escalationAwaitsShowing();
}

void CoordinatorSyncAdapter::escalationFound(const Escalation &escalation)
{
    if (const auto coordinator = m_coordinator.lock())
        coordinator->escalationFound(escalation);
}

void CoordinatorSyncAdapter::updateListedEscalations(const QList<Escalation> &listed)
{
    if (const auto coordinator = m_coordinator.lock())
        coordinator->updateListedEscalations(listed);
}

std::optional<Escalation> CoordinatorSyncAdapter::escalationToOffer(const QList<Escalation> &escalations) const
{
    const auto coordinator = m_coordinator.lock();
    // Nothing to offer once the coordinator is gone, whatever the list holds.
    return coordinator ? coordinator->escalationToOffer(escalations) : std::nullopt;
}

void CoordinatorSyncAdapter::newEventFound(const Incident &incident, const Event &event)
{
    if (const auto coordinator = m_coordinator.lock())
        coordinator->newEventFound(incident, event);
}

} // namespace quellix
