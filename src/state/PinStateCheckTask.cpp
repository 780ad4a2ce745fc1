/*
 * Each run compares the pin the tool holds with the store's pinned incident and applies the
 * difference. Control passes through cheap checks, a wait for the app's own pin writes, a read of
 * the tool's pin and, for a pin not yet applied, a fetch of its app state. A sequence number
 * captured before the first wait is compared again after these waits, so a pin action taken
 * meanwhile wins over what the run has read.
 */
#include "state/PinStateCheckTask.h"

#include "base/QuellixError.h"
#include "model/AppStateResponse.h"
#include "state/IncidentState.h"
#include "state/SharedCompletion.h"
#include "state/SyncNotifications.h"

namespace quellix {

PinStateCheckTask::PinStateCheckTask(std::weak_ptr<IncidentState> incidentState, std::weak_ptr<SyncNotifications> coordinator,
                                     std::shared_ptr<IncidentRepository> incidentRepository)
    : m_incidentState(std::move(incidentState)), m_coordinator(std::move(coordinator)),
      m_incidentRepository(std::move(incidentRepository)), m_log(LoggerFactory::logger(QStringLiteral("incidents")))
{
}

QCoro::Task<void> PinStateCheckTask::execute(std::stop_token cancel)
{
    // The strong references stay in the coroutine frame, so both objects outlive every suspension
    // of this run.
    const std::shared_ptr<IncidentState> incidentState = m_incidentState.lock();
    const std::shared_ptr<SyncNotifications> coordinator = m_coordinator.lock();
    if (!incidentState || !coordinator)
        co_return;
    // Tested once, at the start: a surface that expands later does not stop the run. With no
    // delegates both conditions let it go on.
    if (!coordinator->allDelegatesCollapsed() || coordinator->anyDelegateShowingEscalation())
        co_return;

    // Must come before the first co_await, or a pin action taken during that wait would go
    // unnoticed.
    const quint64 captured = incidentState->capturePinSequence();
    // The app's own pin writes land first: read earlier, the tool's pin could be the one an
    // action of the app (a link, a click) is replacing.
    const SharedCompletion written = incidentState->toolPinWritesDone();
    // The awaiter holds a raw pointer to the shared state; the named copy in this frame keeps that
    // state alive while suspended.
    co_await written;
    if (incidentState->isPinActionStale(captured))
        co_return;
    try {
        QCoro::Task<std::optional<QString>> reading = m_incidentRepository->getPinnedIncidentId(RunControl::stoppable(cancel));
        const std::optional<QString> pinnedId = co_await reading;
        if (incidentState->isPinActionStale(captured))
            co_return; // the user pinned or unpinned meanwhile

        if (pinnedId) {
            // With a pin "A" applied in one run, later runs that read "A" again stop here without
            // a fetch; reading "B" goes on.
            if (pinnedId == m_lastFetchedIncidentId)
                co_return;
            m_log.debug(QStringLiteral("[PinStateCheck] Now pinning incident ") + *pinnedId
                        + QStringLiteral(", fetching incident"));
            QCoro::Task<AppStateResponse> fetching = m_incidentRepository->fetchAppState(*pinnedId, RunControl::stoppable(cancel));
            const AppStateResponse response = co_await fetching;
            if (incidentState->isPinActionStale(captured))
                co_return;
            if (!response.incident) {
                m_log.error(QStringLiteral("[PinStateCheck] Expected incident ") + *pinnedId
                            + QStringLiteral(" in app state but got nil"));
                // The id is not remembered, so the next run tries the same pin again.
                co_return;
            }
            // The events came with the incident: keep them rather than blanking the timeline
            // until the next app-state poll brings them again.
            incidentState->setPinnedIncident(response.incident, response.events, false);
            m_log.debug(QStringLiteral("[PinStateCheck] Updated pin state for ") + response.incident->reference);
            QCoro::Task<void> refreshing = incidentState->refreshFeatureAccess();
            co_await refreshing;
            // Recorded last: if the refresh throws, the old id stays and the next run applies the
            // pin again.
            m_lastFetchedIncidentId = pinnedId;
            co_return;
        }

        if (incidentState->pinnedIncident()) {
            m_log.debug(QStringLiteral("[PinStateCheck] No longer pinning an incident, clearing state"));
            incidentState->clearPinnedIncident();
            QCoro::Task<void> refreshing = incidentState->refreshFeatureAccess();
            co_await refreshing;
        }
        // Reset even when the store held no pin, so that pinning the same incident again counts as
        // new.
        m_lastFetchedIncidentId.reset();
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("[PinStateCheck] Error: ") + describeException(error));
    }
}

} // namespace quellix
