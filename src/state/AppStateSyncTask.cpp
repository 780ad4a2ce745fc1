#include "state/AppStateSyncTask.h"

#include "base/AnalyticsEvents.h"
#include "base/Iso8601Date.h"
#include "core/CLIClientError.h"
#include "core/GoCommandRunner.h"
#include "state/IncidentState.h"
#include "state/SyncNotices.h"
#include "state/SyncNotifications.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quellix {

namespace {

QString isoText(const QDateTime &time)
{
    // Whole seconds, UTC, designator Z: what the tool expects as a cursor.
    return time.toUTC().toString(Qt::ISODate);
}

// Runs `work` from the main thread's event loop, after the current run has returned to it.
void onMainThreadLater(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Whether the store's pin is still this incident (the pin-state check may have applied another).
bool isPinned(const IncidentState &incidentState, const QString &incidentId)
{
    const std::optional<Incident> &pinned = incidentState.pinnedIncident();
    return pinned && pinned->id == incidentId;
}

} // namespace

const QSet<EventType::Value> AppStateSyncTask::notifiableCallEventTypes{EventType::incidentCallStarted};

AppStateSyncTask::AppStateSyncTask(std::weak_ptr<IncidentState> incidentState, std::weak_ptr<SyncNotifications> coordinator,
                                   std::weak_ptr<SyncNotices> warningManager,
                                   std::shared_ptr<AppStateProbeService> appStateProbe, Clock clock)
    : m_incidentState(std::move(incidentState)), m_coordinator(std::move(coordinator)),
      m_warningManager(std::move(warningManager)), m_appStateProbe(std::move(appStateProbe)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_log(LoggerFactory::logger(QStringLiteral("app-state"))), m_lastFullFetchAt(m_clock())
{
}

QCoro::Task<void> AppStateSyncTask::execute(std::stop_token cancel)
{
    const std::shared_ptr<IncidentState> incidentState = m_incidentState.lock();
    const std::shared_ptr<SyncNotifications> coordinator = m_coordinator.lock();
    if (!incidentState || !coordinator)
        co_return;

    // A full fetch (no cursor) at least every 600 s.
    if (m_lastFullFetchAt.secsTo(m_clock()) >= fullFetchInterval) {
        incidentState->setPollCursor(std::nullopt);
        m_lastFullFetchAt = m_clock();
    }
    const bool hasCursor = incidentState->pollCursor().has_value();

    // Quiet users (no on-call seat, nothing pinned, no demo) are polled only for full fetches. A
    // seat not known yet (the identity could not be read) polls like an on-call seat: a page
    // must not wait for the next full fetch because the seat is unknown.
    const bool quiet = incidentState->hasOnCallSeat() == std::optional<bool>(false) && !incidentState->pinnedIncident()
        && !(incidentState->featureAccess() && incidentState->featureAccess()->demo);
    // A listed page not in front of the user (taken off screen unanswered, or held back by the
    // rate limit, a prompt or mute that has ended since) is fetched at this poll: the probe
    // would see nothing new and skip the fetch that brings it.
    const bool reshow = coordinator->escalationAwaitsShowing();
    if (quiet && hasCursor && !reshow)
        co_return;

    bool probeAsked = false;
    std::optional<QString> marker;
    if (hasCursor && !quiet && !reshow) {
        QCoro::Task<AppStateProbeService::Decision> deciding = m_appStateProbe->decide();
        const AppStateProbeService::Decision decision = co_await deciding;
        if (decision.kind == AppStateProbeService::Decision::Kind::skip)
            co_return;
        probeAsked = true;
        marker = decision.marker;
    }

    const QString fetchStartedAt = isoText(m_clock());
    const quint64 captured = incidentState->capturePinSequence();
    // The pin this fetch asks about: its answer belongs to that incident only.
    const auto pinnedId = [&incidentState]() -> std::optional<QString> {
        const std::optional<Incident> &pinned = incidentState->pinnedIncident();
        return pinned ? std::optional<QString>(pinned->id) : std::nullopt;
    };
    const std::optional<QString> askedPin = pinnedId();

    std::optional<AppStateResponse> fetched;
    try {
        QCoro::Task<AppStateResponse> fetching = fetchAppState(incidentState, askedPin, cancel);
        fetched.emplace(co_await fetching);
    } catch (const CLIClientError &error) {
        if (error.kind() == CLIClientError::Kind::rateLimited)
            m_log.info(QStringLiteral("[AppStateSync] Rate limited — backing off, will retry"));
        else if (error.kind() == CLIClientError::Kind::unavailable)
            m_log.info(QStringLiteral("[AppStateSync] Service unavailable (503) — backing off, will retry"));
        else
            m_log.error(QStringLiteral("[AppStateSync] Error: ") + describeException(error));
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("[AppStateSync] Error: ") + describeException(error));
    }
    if (!fetched)
        co_return; // cursor, probe marker and store unchanged
    const AppStateResponse &response = *fetched;

    // From here to the escalations nothing suspends: the store takes the response in one step.
    if (!response.notices.isEmpty()) {
        QStringList keys;
        for (const PluginNotice &notice : response.notices)
            keys.append(notice.key);
        m_log.info(QStringLiteral("[AppStateSync] ") + QString::number(response.notices.size())
                   + QStringLiteral(" notice(s): ") + keys.join(QStringLiteral(", ")));
    }
    incidentState->setPollCursor(fetchStartedAt);

    if (response.hasContent) {
        incidentState->updateSeatType(response.user ? std::optional<QString>(response.user->userState) : std::nullopt);
        // A pin made meanwhile, in the app or through the tool (the pin-state check), owns the
        // store now: an answer about the old pin would put it back, or unpin the new one.
        const bool pinChanged = pinnedId() != askedPin;
        if (pinChanged && !incidentState->isPinActionStale(captured))
            m_log.debug(QStringLiteral("[AppStateSync] The pin changed during the fetch; its incident is not applied"));
        if (!incidentState->isPinActionStale(captured) && !pinChanged) {
            incidentState->updatePinnedIncidentEvents(response.events);
            if (response.incident)
                incidentState->setPinnedIncident(response.incident, incidentState->pinnedIncidentEvents(), false);
            handleTerminalStatus(response, incidentState, captured);
            handleEventNotifications(response, *incidentState, *coordinator);
        }
        if (const std::shared_ptr<SyncNotices> warningManager = m_warningManager.lock())
            warningManager->update(response.notices);
    }

    handleEscalations(response, *coordinator);

    if (probeAsked)
        m_appStateProbe->confirmFetched(marker);
}

QCoro::Task<AppStateResponse> AppStateSyncTask::fetchAppState(std::shared_ptr<IncidentState> incidentState,
                                                              std::optional<QString> pinnedId, std::stop_token cancel)
{
    QStringList args;
    if (const std::optional<QString> &cursor = incidentState->pollCursor())
        args << QStringLiteral("--cursor") << *cursor;
    if (pinnedId)
        args << QStringLiteral("--incident-id") << *pinnedId;
    QCoro::Task<AppStateResponse> run =
        GoCommandRunner::run<AppStateResponse>(QStringLiteral("app-state-json"), std::move(args), RunControl::stoppable(cancel));
    const AppStateResponse response = co_await run;
    co_return response;
}

void AppStateSyncTask::handleEscalations(const AppStateResponse &response, SyncNotifications &coordinator) const
{
    // Pages shown earlier that the service no longer lists end first, so that the next page
    // is offered in this same run; the others are remembered as waiting.
    if (response.listsEscalations)
        coordinator.updateListedEscalations(response.escalations);
    if (coordinator.anyDelegateShowingEscalation() || response.escalations.isEmpty())
        return;
    // One the user has not seen goes before one closed unanswered; answered ones not at all.
    const std::optional<Escalation> offered = coordinator.escalationToOffer(response.escalations);
    if (!offered)
        return;
    coordinator.escalationFound(*offered);
    m_log.track(EscalationReceived(offered->id, offered->incidentId,
                                   offered->incident ? std::optional<QString>(offered->incident->reference) : std::nullopt));
}

void AppStateSyncTask::handleTerminalStatus(const AppStateResponse &response,
                                            const std::shared_ptr<IncidentState> &incidentState, quint64 pinSeq) const
{
    const std::optional<Incident> &pinned = incidentState->pinnedIncident();
    if (!pinned || !response.incident)
        return;
    const QString category = response.incident->statusCategory;

    if (category == QLatin1String("merged")) {
        std::optional<QString> target;
        for (const Event &event : response.events) {
            target = event.mergedIntoExternalID();
            if (target)
                break;
        }
        if (!target || *target == QString::number(pinned->externalId))
            return;
        m_log.info(QStringLiteral("[AppStateSync] Pinned incident ") + pinned->reference
                   + QStringLiteral(" was merged; following pin to INC-") + *target);
        m_log.track(IncidentPinnedFollowedMerge(pinned->id, *target));
        onMainThreadLater([incidentState, pinSeq, target = *target, followed = pinned->id] {
            if (incidentState->isPinActionStale(pinSeq) || !isPinned(*incidentState, followed))
                return;
            incidentState->pinIncidentById(target); // runs on by itself; the store logs its failures
        });
        return;
    }

    if (category == QLatin1String("closed") || category == QLatin1String("declined")
        || category == QLatin1String("canceled")) {
        m_log.info(QStringLiteral("[AppStateSync] Pinned incident ") + pinned->reference
                   + QStringLiteral(" reached terminal status '") + category + QStringLiteral("'; unpinning"));
        m_log.track(IncidentPinnedAutoUnpinned(pinned->id, category));
        onMainThreadLater([incidentState, pinSeq, ended = pinned->id] {
            if (incidentState->isPinActionStale(pinSeq) || !isPinned(*incidentState, ended))
                return;
            incidentState->unpinIncident(); // runs on by itself; the store logs its failures
        });
    }
}

void AppStateSyncTask::handleEventNotifications(const AppStateResponse &response, const IncidentState &incidentState,
                                                SyncNotifications &coordinator) const
{
    if (!coordinator.hasCollapsedDelegate())
        return;
    const std::optional<Incident> &pinned = incidentState.pinnedIncident();
    if (!pinned || !response.eventsLastSeenAt)
        return;
    const std::optional<QDateTime> lastSeen = iso8601Date(*response.eventsLastSeenAt);
    if (!lastSeen) {
        m_log.error(QStringLiteral("Failed to parse eventsLastSeenAt date: ") + *response.eventsLastSeenAt);
        return;
    }
    const std::optional<QString> &userId = incidentState.currentUserId();
    for (const Event &event : response.events) {
        // Newer than the last-seen time; a time that cannot be read counts as new.
        if (const std::optional<QDateTime> occurred = iso8601Date(event.occurredAt); occurred && *occurred <= *lastSeen)
            continue;
        // Not by the user; the copilot without an acting user is not news either.
        const std::optional<QString> actor = event.actorUserId();
        if (!actor) {
            if (event.isActorCopilot())
                continue;
        } else if (userId && *actor == *userId) {
            continue;
        }
        if (response.currentUserInActiveCallSession && notifiableCallEventTypes.contains(event.type))
            continue;
        if (!event.shouldShowNotification())
            continue;
        coordinator.newEventFound(*pinned, event);
        return; // at most one per run
    }
}

} // namespace quellix
