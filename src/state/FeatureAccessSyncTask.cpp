/*
 * Locks the weakly held store for the length of one refresh, so it stays alive until that refresh
 * ends; a store already gone ends the run at once.
 */
#include "state/FeatureAccessSyncTask.h"

#include "state/IncidentState.h"

namespace quellix {

FeatureAccessSyncTask::FeatureAccessSyncTask(std::weak_ptr<IncidentState> incidentState)
    : m_incidentState(std::move(incidentState))
{
}

QCoro::Task<void> FeatureAccessSyncTask::execute(std::stop_token)
{
    const std::shared_ptr<IncidentState> incidentState = m_incidentState.lock();
    if (!incidentState)
        co_return;
    QCoro::Task<void> refreshing = incidentState->refreshFeatureAccess();
    co_await refreshing;
}

} // namespace quellix
