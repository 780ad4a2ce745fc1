/*
 * Holds the pinned incident, the lists by status, the filter and the identity, and publishes
 * changes to them through signals. Public coroutines hop to the main thread, call the repository
 * or the tool bridge, and look at the shared state again after waiting, because other calls run
 * during a suspension. Pin actions show their result at once, write to the tool one after another
 * and roll back on failure, with a sequence number exposing older work. List fetches with the same
 * filter and search share one request, and a fetch number discards answers that a newer fetch has
 * overtaken. configure() must supply the repository before the calls that use it can do their
 * work.
 */
#include "state/IncidentState.h"

#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "base/ProfileIdentity.h"
#include "base/QuellixError.h"
#include "core/GoCommandRunner.h"
#include "core/ProcessLaunchError.h"
#include "model/AppStateResponse.h"
#include "model/FeatureAccessResponse.h"
#include "state/FeatureAccessEffects.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <variant>

namespace quellix {

const QString IncidentState::kSortOrder = QStringLiteral("severity_then_newest_first");
// Must equal the id under which the task is registered: the scheduler re-times a running timer
// only for an id it knows, and otherwise merely stores the override.
const QString IncidentState::kAppStateTaskId = QStringLiteral("app-state-sync");

namespace {

// Continues the awaiting coroutine on the main thread: at once when it is already there,
// otherwise through the main thread's event loop. Trivially destructible (g++ 12).
struct MainThreadHop {
    bool await_ready() const noexcept
    {
        const QCoreApplication *app = QCoreApplication::instance();
        // Without an application object there is no event loop to post to, so the coroutine
        // carries on in the current thread.
        return !app || QThread::currentThread() == app->thread();
    }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // Queued, so the coroutine resumes from the main event loop and not inside await_suspend
        // on the thread it is leaving.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QString describeCurrentException()
{
    // Rethrows the exception being handled in order to sort it by type. Call it only inside a
    // catch block: a bare throw with no current exception ends the process through std::terminate.
    try {
        throw;
    } catch (const std::exception &e) {
        return describeException(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    // Only a launch error of the cancelled kind counts. Other launch errors and foreign exception
    // types give false, so performFetch reports them as real failures.
    try {
        std::rethrow_exception(error);
    } catch (const ProcessLaunchError &e) {
        return e.kind() == ProcessLaunchError::Kind::cancelled;
    } catch (...) {
    }
    return false;
}

bool sameEvent(const Event &a, const Event &b)
{
    // Compares field by field to decide whether a new event list is worth a signal. A field added
    // to Event has to be added here too, or a change in it alone would leave the old list in place
    // unannounced.
    return a.id == b.id && a.type == b.type && a.occurredAt == b.occurredAt && a.defaultTitle == b.defaultTitle
        && a.incidentReference == b.incidentReference && a.content == b.content
        && a.associatedUsers == b.associatedUsers;
}

bool sameOptionalEvents(const std::optional<QList<Event>> &a, const std::optional<QList<Event>> &b)
{
    // An unset list and an empty one are different: unset means the events are not known yet and
    // lets setPinnedIncident start a prefetch, while empty is an answer with no events.
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameEvents(*a, *b);
}

// The case name with its payload, for the filter's log lines.
QString describeFilter(const IncidentTeamFilter &filter)
{
    // The last branch takes whatever the three tests above it leave over, so a case added to the
    // filter is logged as "none" until it gets its own branch.
    return std::visit(
        [](const auto &value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, IncidentTeamFilter::Team>)
                return QStringLiteral("team(id: %1)").arg(value.id);
            else if constexpr (std::is_same_v<T, IncidentTeamFilter::Participant>)
                return QStringLiteral("participant(userID: %1)").arg(value.userID);
            else if constexpr (std::is_same_v<T, IncidentTeamFilter::Lead>)
                return QStringLiteral("lead(roleID: %1, userID: %2)").arg(value.roleID, value.userID);
            else
                return QStringLiteral("none");
        },
        filter.value());
}

// Runs the investigation sync of a newly pinned incident; only a failure is reported. The
// run itself happens off the main thread inside the tool bridge.
QCoro::Task<void> syncInvestigation(QString incidentId)
{
    // The id was taken by value, so the coroutine frame owns it. The caller does not await this
    // run, and the string it passed may be gone after the first suspension.
    const QStringList args{incidentId};
    try {
        // The task is named before it is awaited, as elsewhere in these coroutines, for the g++ 12
        // reason given at the scheduler's random delay.
        QCoro::Task<QString> run = GoCommandRunner::run(QStringLiteral("sync-investigation"), args);
        co_await run;
    } catch (...) {
        LoggerFactory::logger(QStringLiteral("sync"))
            .error(QStringLiteral("Initial sync failed: ") + describeCurrentException());
    }
}

} // namespace

bool sameEvents(const QList<Event> &a, const QList<Event> &b)
{
    // Order counts: the same events in another sequence are a change. The size test also keeps the
    // indexed access to the second list within its range.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameEvent(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

IncidentState::IncidentState(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_log(LoggerFactory::logger(QStringLiteral("incidents")))
{
    // Nothing has been written yet, so the head of the queue starts out completed; otherwise the
    // first pin action, or the first pin load, would wait for a write that no one finishes.
    m_lastToolPinWrite.complete();
}

IncidentState::~IncidentState() = default;

SharedCompletion IncidentState::queueToolPinWrite(SharedCompletion *previous)
{
    *previous = m_lastToolPinWrite;
    // Each writer leaves its own completion as the new tail and receives the one before it, which
    // it must await. With writes A, B and C, B waits for A and C waits for B. A writer that did
    // not complete its own would block those queued behind it, which is why callers put the result
    // straight into a guard.
    const SharedCompletion mine;
    m_lastToolPinWrite = mine;
    return mine;
}

// ---- published values ---------------------------------------------------------------------------

#define QUELLIX_ASSIGN(member, value, signal)                                                                         \
    do {                                                                                                               \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = std::move(value);                                                                                     \
        emit signal();                                                                                                 \
    } while (false)

// The macro returns from the setter when the value is equal, so an unchanged value raises no
// signal. The member is assigned before the signal, so a directly connected slot reads the new
// value through the getter.
void IncidentState::setCurrentUserId(std::optional<QString> value) { QUELLIX_ASSIGN(m_currentUserId, value, currentUserIdChanged); }
void IncidentState::setIsLoadingIdentity(bool value) { QUELLIX_ASSIGN(m_isLoadingIdentity, value, isLoadingIdentityChanged); }
void IncidentState::setIdentityError(std::optional<QString> value) { QUELLIX_ASSIGN(m_identityError, value, identityErrorChanged); }
void IncidentState::assignPinnedIncident(std::optional<Incident> value) { QUELLIX_ASSIGN(m_pinnedIncident, value, pinnedIncidentChanged); }
void IncidentState::setStatusStates(QMap<QString, StatusState> value) { QUELLIX_ASSIGN(m_statusStates, value, statusStatesChanged); }
void IncidentState::setAvailableStatuses(QList<IncidentStatus> value) { QUELLIX_ASSIGN(m_availableStatuses, value, availableStatusesChanged); }
void IncidentState::setIsLoadingIncidents(bool value) { QUELLIX_ASSIGN(m_isLoadingIncidents, value, isLoadingIncidentsChanged); }
void IncidentState::setHasIncidentsError(bool value) { QUELLIX_ASSIGN(m_hasIncidentsError, value, hasIncidentsErrorChanged); }
void IncidentState::assignSelectedFilter(IncidentTeamFilter value) { QUELLIX_ASSIGN(m_selectedFilter, value, selectedFilterChanged); }
void IncidentState::setAvailableTeams(QList<Team> value) { QUELLIX_ASSIGN(m_availableTeams, value, availableTeamsChanged); }
void IncidentState::setIsLoadingTeams(bool value) { QUELLIX_ASSIGN(m_isLoadingTeams, value, isLoadingTeamsChanged); }
void IncidentState::setLeadRoleID(std::optional<QString> value) { QUELLIX_ASSIGN(m_leadRoleID, value, leadRoleIDChanged); }
void IncidentState::setHasOnCallSeat(std::optional<bool> value) { QUELLIX_ASSIGN(m_hasOnCallSeat, value, hasOnCallSeatChanged); }
void IncidentState::setFilterDropdownOpen(bool open) { QUELLIX_ASSIGN(m_isFilterDropdownOpen, open, isFilterDropdownOpenChanged); }
void IncidentState::setMenuBarFilterDropdownOpen(bool open)
{
    QUELLIX_ASSIGN(m_isMenuBarFilterDropdownOpen, open, isMenuBarFilterDropdownOpenChanged);
}

#undef QUELLIX_ASSIGN

void IncidentState::assignPinnedIncidentEvents(std::optional<QList<Event>> value)
{
    if (sameOptionalEvents(m_pinnedIncidentEvents, value))
        return;
    m_pinnedIncidentEvents = std::move(value);
    emit pinnedIncidentEventsChanged();
}

// ---- configuration and identity -------------------------------------------------------------------

void IncidentState::configure(std::shared_ptr<IncidentRepository> repository,
                              std::weak_ptr<TaskIntervalControl> taskScheduler)
{
    m_repository = std::move(repository);
    m_taskScheduler = std::move(taskScheduler);
    // An identity already known is kept. Otherwise the stored profile may supply one without a
    // request, which lets refreshAllState skip its identity fetch.
    if (!m_currentUserId) {
        if (const auto identity = ProfileIdentity::readIdentity())
            setCurrentUserId(identity->userId);
    }
    // Only the unset filter is replaced by the user's own incidents, so configuring again does not
    // undo a filter chosen since.
    if (m_selectedFilter == IncidentTeamFilter::none() && m_currentUserId)
        assignSelectedFilter(IncidentTeamFilter::participant(*m_currentUserId));
}

QCoro::Task<void> IncidentState::fetchIdentity()
{
    co_await MainThreadHop{};
    // Keeps the store alive across the suspensions below. Locking the weak pointer yields null
    // where no shared_ptr owns the object, whereas shared_from_this() would throw.
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        setIdentityError(QStringLiteral("App not initialized"));
        co_return;
    }
    setIsLoadingIdentity(true);
    setIdentityError(std::nullopt);

    // A copy of the pointer, because configure() can replace the member while the request is
    // waiting; the repository being called has to outlive its own coroutine.
    const std::shared_ptr<IncidentRepository> repository = m_repository;
    std::optional<IdentityResult> result;
    QString failure;
    try {
        QCoro::Task<IdentityResult> run = repository->fetchIdentity();
        IdentityResult identity = co_await run;
        result = std::move(identity);
    } catch (...) {
        failure = describeCurrentException();
    }

    if (result) {
        m_log.debug(QStringLiteral("Fetched user ID: ") + result->userId);
        setCurrentUserId(result->userId);
        // Tested after the wait, so a filter the user picked while the request was running is left
        // alone.
        if (m_selectedFilter == IncidentTeamFilter::none())
            assignSelectedFilter(IncidentTeamFilter::participant(result->userId));
        updateSeatType(result->userState);
    } else {
        m_log.error(QStringLiteral("Identity error: ") + failure);
        setIdentityError(failure);
    }
    setIsLoadingIdentity(false);
}

QCoro::Task<void> IncidentState::refreshAllState()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    m_log.info(QStringLiteral("Starting full state refresh"));
    if (!m_currentUserId) {
        // The identity is settled before the lists because it may turn the unset filter into the
        // user's own, and the list fetch reads the filter when it starts. A failed identity fetch
        // leaves the id unset, which ends the refresh here.
        QCoro::Task<void> identity = fetchIdentity();
        co_await identity;
        if (!m_currentUserId) {
            m_log.info(QStringLiteral("No user identity, skipping further refresh"));
            co_return;
        }
    }
    // Both start here and run side by side; neither waits for the other.
    QCoro::Task<void> lists = fetchMyIncidents();
    // A QCoro task runs from the call up to its first suspension, not from the await, so the pin
    // load is under way before the lists are awaited below.
    QCoro::Task<void> pin = loadPinnedIncidentState();
    co_await lists;
    co_await pin;
    m_log.info(QStringLiteral("Full state refresh complete"));
}

// ---- pinned incident -------------------------------------------------------------------------------

void IncidentState::beginPinAction(quint64 sequence, std::optional<QString> setId,
                                   std::optional<Incident> previousIncident, std::optional<QList<Event>> previousEvents)
{
    // Stores the present owner before the next line replaces it. These links form a chain from
    // each pending action back to the one whose value it replaced, and endPinAction follows it
    // when a write fails.
    m_pendingPinActions.insert(sequence, PendingPinAction{std::move(setId), std::move(previousIncident),
                                                          std::move(previousEvents), m_pinOwner});
    m_pinOwner = sequence;
}

void IncidentState::endPinAction(quint64 sequence, bool succeeded)
{
    // The record leaves the pending set whatever the outcome; after a success the value already
    // shown simply stays.
    const PendingPinAction action = m_pendingPinActions.take(sequence);
    if (succeeded)
        return;
    // Two tests must hold before the old value returns: this action still owns the pin, and the
    // store still shows what the action set. The second catches a pin changed outside these
    // actions, for instance by a load. An unpin set no id, so it matches an empty pin.
    const std::optional<QString> heldId = m_pinnedIncident ? std::optional<QString>(m_pinnedIncident->id) : std::nullopt;
    if (m_pinOwner == sequence && heldId == action.setId) {
        assignPinnedIncident(action.previousIncident);
        assignPinnedIncidentEvents(action.previousEvents);
        m_pinOwner = action.previousOwner;
        return;
    }
    // Something later owns the pin now: putting back what this action replaced would undo it
    // in the store while the tool keeps it. A later action that replaced this one's value,
    // which the tool never took, falls back to what this one replaced.
    m_log.debug(QStringLiteral("A later pin is in place, keeping it"));
    // Example: nothing is pinned, action 1 pins X, then action 2 pins Y and remembers X as its
    // previous value. If 1 fails, Y stays, and action 2 inherits "nothing" as its previous value
    // together with the owner before 1. Should 2 fail as well, the store returns to nothing and
    // not to X, which the tool did not accept.
    for (PendingPinAction &later : m_pendingPinActions) {
        if (later.previousOwner == sequence) {
            later.previousIncident = action.previousIncident;
            later.previousEvents = action.previousEvents;
            later.previousOwner = action.previousOwner;
        }
    }
}

QCoro::Task<void> IncidentState::pinIncident(Incident incident, std::optional<QList<Event>> events)
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        m_log.error(QStringLiteral("Repository not initialized"));
        co_return;
    }
    // Both copies are taken before the new pin is shown, since they are what a failed write puts
    // back.
    const std::optional<Incident> previousIncident = m_pinnedIncident;
    const std::optional<QList<Event>> previousEvents = m_pinnedIncidentEvents;
    // The sequence moves before setPinnedIncident, because a prefetch started there captures it.
    // Advancing it afterwards would make that prefetch stale and its events would be thrown away.
    advancePinSequence();
    const quint64 sequence = m_pinActionSequence;
    beginPinAction(sequence, incident.id, previousIncident, previousEvents);
    // Shown before the tool has confirmed it, so the user sees the pin without delay. Events that
    // were not supplied are prefetched alongside the write.
    setPinnedIncident(incident, events, true);

    const std::shared_ptr<IncidentRepository> repository = m_repository;
    QString failure;
    bool ok = false;
    {
        SharedCompletion previous;
        // Queued before the first wait, so the order of the writes is the order in which the
        // actions were begun. The guard completes this entry when the block ends, also after a
        // failure, and the block ends before the feature refresh so that the next writer does not
        // wait for that too.
        const SharedCompletion::Guard written(queueToolPinWrite(&previous));
        co_await previous;
        try {
            QCoro::Task<void> run = repository->pinIncident(incident.id);
            co_await run;
            ok = true;
        } catch (...) {
            failure = describeCurrentException();
        }
    }

    endPinAction(sequence, ok);
    if (!ok) {
        m_log.error(QStringLiteral("Pin error: ") + failure);
        co_return;
    }
    m_log.info(QStringLiteral("Successfully pinned incident ") + incident.id);
    m_log.track(IncidentPinned(incident.id));
    // Refreshed first so that the investigation check below uses current flags. If the refresh
    // fails, the flags already held decide.
    QCoro::Task<void> refresh = refreshFeatureAccess();
    co_await refresh;
    if (investigationsEnabled()) {
        m_log.debug(QStringLiteral("Triggering immediate investigation sync for ") + incident.id);
        startInvestigationSync(incident.id);
    }
}

void IncidentState::startInvestigationSync(const QString &incidentId)
{
    syncInvestigation(incidentId);  // not awaited
}

QCoro::Task<void> IncidentState::pinIncidentById(QString incidentId)
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository)
        co_return;
    const std::shared_ptr<IncidentRepository> repository = m_repository;
    std::optional<AppStateResponse> response;
    try {
        QCoro::Task<AppStateResponse> run = repository->fetchAppState(incidentId);
        AppStateResponse fetched = co_await run;
        response = std::move(fetched);
    } catch (...) {
        m_log.error(QStringLiteral("Pin by ID error: ") + describeCurrentException());
        co_return;
    }
    // Neither the store nor the tool has been touched by this call so far, so a failed or empty
    // lookup leaves the current pin as it is.
    if (!response->incident) {
        m_log.error(QStringLiteral("Expected incident ") + incidentId + QStringLiteral(" in app state but got nil"));
        co_return;
    }
    // The events from the same answer go along, which spares pinIncident the prefetch it would
    // start without them.
    QCoro::Task<void> pin = pinIncident(*response->incident, response->events);
    co_await pin;
}

QCoro::Task<void> IncidentState::unpinIncident()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        m_log.error(QStringLiteral("Repository not initialized"));
        co_return;
    }
    const std::optional<Incident> previousIncident = m_pinnedIncident;
    const std::optional<QList<Event>> previousEvents = m_pinnedIncidentEvents;
    // Read before the pin is cleared, because the analytics event is sent after the write, when
    // the store no longer holds the id. It is empty when nothing was pinned.
    const QString reportedId = m_pinnedIncident ? m_pinnedIncident->id : QString();
    advancePinSequence();
    const quint64 sequence = m_pinActionSequence;
    beginPinAction(sequence, std::nullopt, previousIncident, previousEvents);
    clearPinnedIncident();

    const std::shared_ptr<IncidentRepository> repository = m_repository;
    QString failure;
    bool ok = false;
    {
        SharedCompletion previous;
        const SharedCompletion::Guard written(queueToolPinWrite(&previous));
        co_await previous;
        try {
            QCoro::Task<void> run = repository->unpinIncident();
            co_await run;
            ok = true;
        } catch (...) {
            failure = describeCurrentException();
        }
    }

    endPinAction(sequence, ok);
    if (!ok) {
        m_log.error(QStringLiteral("Unpin error: ") + failure);
        co_return;
    }
    m_log.info(QStringLiteral("Successfully unpinned incident"));
    m_log.track(IncidentUnpinned(reportedId));
    QCoro::Task<void> refresh = refreshFeatureAccess();
    co_await refresh;
}

void IncidentState::setPinnedIncident(std::optional<Incident> incident, std::optional<QList<Event>> events,
                                      bool prefetch)
{
    // Decided before the arguments are moved into the members below, as is the copy of the
    // incident to fetch. A prefetch needs an incident, missing events and a repository; an empty
    // event list counts as supplied.
    const bool startFetch = prefetch && incident && !events && m_repository;
    std::optional<Incident> toFetch = startFetch ? incident : std::nullopt;
    assignPinnedIncident(std::move(incident));
    assignPinnedIncidentEvents(std::move(events));
    // Starts after the assignment because the prefetch accepts its answer only if the store holds
    // the same incident at that time.
    if (toFetch)
        startPrefetch(*toFetch);
}

void IncidentState::startPrefetch(const Incident &incident)
{
    // The coroutine gets a QPointer in place of a shared_ptr, so a slow answer does not prolong
    // the store's life. What it needs regardless of the store, namely the repository, the incident
    // and the logger, is passed by value.
    prefetchEvents(QPointer<IncidentState>(this), m_repository, incident, capturePinSequence(), m_log);  // not awaited
}

QCoro::Task<void> IncidentState::prefetchEvents(QPointer<IncidentState> store,
                                                std::shared_ptr<IncidentRepository> repository, Incident incident,
                                                quint64 captured, OLogger log)
{
    std::optional<AppStateResponse> response;
    try {
        QCoro::Task<AppStateResponse> run = repository->fetchAppState(incident.id);
        AppStateResponse fetched = co_await run;
        response = std::move(fetched);
    } catch (...) {
        // Described first, while the exception is being handled; a store that has gone in the
        // meantime makes the failure uninteresting and it is not logged.
        const QString failure = describeCurrentException();
        if (store)
            log.error(QStringLiteral("Failed to prefetch events: ") + failure);
        co_return;
    }
    if (!store)
        co_return;
    // The sequence catches a pin action begun after the capture, even one that pinned the same
    // incident again. The id catches a pin replaced without an action, as a load does. If X is
    // being prefetched when Y is pinned, the events of X are dropped here.
    if (store->isPinActionStale(captured) || !store->m_pinnedIncident || store->m_pinnedIncident->id != incident.id) {
        log.debug(QStringLiteral("Discarding stale prefetch for ") + incident.reference);
        co_return;
    }
    store->assignPinnedIncidentEvents(std::move(response->events));
    log.debug(QStringLiteral("Prefetched events for ") + incident.reference);
}

void IncidentState::updatePinnedIncidentEvents(QList<Event> events)
{
    // A first answer is a change even when it is empty: the held value goes from unset to an empty
    // list, and the signal tells listeners that the events are now known.
    if (m_pinnedIncidentEvents && sameEvents(*m_pinnedIncidentEvents, events))
        return;
    m_pinnedIncidentEvents = std::move(events);
    emit pinnedIncidentEventsChanged();
}

void IncidentState::clearPinnedIncident()
{
    assignPinnedIncident(std::nullopt);
    assignPinnedIncidentEvents(std::nullopt);
}

QCoro::Task<void> IncidentState::loadPinnedIncidentState()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        m_log.error(QStringLiteral("Repository not initialized"));
        co_return;
    }
    // What the tool held when this load asked goes only as long as no pin action came after:
    // a link that pinned another incident meanwhile (the launch's own load and a link that
    // started the app run side by side) is newer, and neither the store nor the tool is put
    // back.
    const quint64 captured = capturePinSequence();
    // Asked again after a wait and before its result is used, because a pin action can begin
    // during a suspension. Between two suspensions nothing else runs on the main thread, so one
    // test covers the steps up to the next wait.
    const auto superseded = [&](const QString &id) {
        if (!isPinActionStale(captured))
            return false;
        m_log.info(QStringLiteral("A pin action came after the pin load began; keeping it over ") + id);
        return true;
    };
    const std::shared_ptr<IncidentRepository> repository = m_repository;
    // A pin action begun before this load has its tool write on its way: the tool's pin is read
    // once it has landed (else the load would read, and put back, the pin it replaces).
    const SharedCompletion written = m_lastToolPinWrite;
    co_await written;
    if (superseded(QStringLiteral("the tool's pin")))
        co_return;
    std::optional<QString> pinnedId;
    try {
        QCoro::Task<std::optional<QString>> run = repository->getPinnedIncidentId();
        std::optional<QString> fetched = co_await run;
        pinnedId = std::move(fetched);
    } catch (...) {
        m_log.error(QStringLiteral("Load pinned incident error: ") + describeCurrentException());
        co_return;
    }
    if (superseded(pinnedId.value_or(QStringLiteral("no pin"))))
        co_return;
    // The tool holds no pin, so a pin still shown by the store is out of date and goes.
    if (!pinnedId) {
        if (m_pinnedIncident) {
            m_log.info(QStringLiteral("No pinned incident, clearing state"));
            clearPinnedIncident();
        }
        co_return;
    }

    const QString id = *pinnedId;
    m_log.debug(QStringLiteral("Pinning incident ") + id + QStringLiteral(", fetching details"));
    {
        // The pin is only re-asserted (the tool already holds it), in turn with the app's own
        // pin writes, and not at all once one came after this load began.
        SharedCompletion previous;
        const SharedCompletion::Guard written(queueToolPinWrite(&previous));
        co_await previous;
        if (superseded(id))
            co_return;
        // A failure is ignored: the tool has just named this incident as its pin, so the details
        // are worth fetching even if asserting it again did not work.
        try {
            QCoro::Task<void> reassert = repository->pinIncident(id);
            co_await reassert;
        } catch (...) {
        }
    }

    std::optional<AppStateResponse> response;
    try {
        QCoro::Task<AppStateResponse> run = repository->fetchAppState(id);
        AppStateResponse fetched = co_await run;
        response = std::move(fetched);
    } catch (...) {
        m_log.error(QStringLiteral("Load pinned incident error: ") + describeCurrentException());
        co_return;
    }
    if (superseded(id))
        co_return;
    if (!response->incident) {
        m_log.error(QStringLiteral("Expected incident ") + id + QStringLiteral(" in app state but got nil"));
        co_return;
    }
    // Copied for the log line, because the next statement moves the incident out of the response.
    const QString reference = response->incident->reference;
    // Assigned without advancing the sequence: a load is not a pin action, so it does not make
    // other captured work stale.
    setPinnedIncident(std::move(response->incident), std::move(response->events), true);
    m_log.info(QStringLiteral("Loaded pinned incident: ") + reference);
}

// ---- incident lists by status ------------------------------------------------------------------------

IncidentState::FetchSignature IncidentState::currentSignature() const
{
    // Built from the trimmed text, so "db" and "db " count as the same search and share one fetch
    // and one list.
    return FetchSignature{m_selectedFilter, trimmedSearchQuery()};
}

QStringList IncidentState::displayedStatusIds() const
{
    // A status id the service lists twice counts once, with its first entry.
    QList<const IncidentStatus *> order;
    // The order is built from pointers into the held statuses to avoid copying them; they stay
    // valid because nothing changes that list before the ids are taken out.
    order.reserve(m_availableStatuses.size());
    QSet<QString> seen;
    for (const IncidentStatus &status : m_availableStatuses) {
        if (!seen.contains(status.id)) {
            seen.insert(status.id);
            order.append(&status);
        }
    }
    // A status without a rank gets the largest value and so comes last within its category.
    const auto rank = [](const IncidentStatus *s) { return s->rank.value_or(std::numeric_limits<qint64>::max()); };
    // Sorted by category, then by rank, with ties left in the service's order by the stable sort.
    // For example, A (category 1, no rank), B (category 1, rank 5) and C (category 2, rank 1) come
    // out as B, A, C.
    std::stable_sort(order.begin(), order.end(), [&](const IncidentStatus *a, const IncidentStatus *b) {
        const int ka = a->categorySortKey();
        const int kb = b->categorySortKey();
        if (ka != kb)
            return ka < kb;
        return rank(a) < rank(b);
    });
    QStringList ids;
    ids.reserve(order.size());
    for (const IncidentStatus *status : order)
        ids.append(status->id);
    return ids;
}

QList<Incident> IncidentState::incidents() const
{
    QList<Incident> all;
    // Joins the lists in display order and passes over a status that has no entry yet. An incident
    // held under two statuses would appear twice, as nothing is merged here.
    for (const QString &id : displayedStatusIds()) {
        const auto it = m_statusStates.constFind(id);
        if (it != m_statusStates.constEnd())
            all.append(it->incidents);
    }
    return all;
}

void IncidentState::toggleStatusCollapsed(const QString &statusId)
{
    // remove() tells whether the id was collapsed; if it was not, it is added. Either way the set
    // has changed, so the signal needs no comparison.
    if (!m_collapsedStatusIds.remove(statusId))
        m_collapsedStatusIds.insert(statusId);
    emit collapsedStatusIdsChanged();
}

bool IncidentState::shouldRefreshAvailableStatuses() const
{
    // The signature is stored only after a successful fetch, so this also holds before the first
    // one and while the fetches for a new filter or search keep failing.
    if (!m_lastFetchedSignature || *m_lastFetchedSignature != currentSignature())
        return true;
    if (!m_availableStatusesFetchedAt)
        return true;
    // An age of exactly the limit still counts as fresh; the statuses are asked for again from the
    // next full second on.
    return m_availableStatusesFetchedAt->secsTo(m_clock()) > kStatusesMaxAgeSeconds;
}

QCoro::Task<void> IncidentState::fetchMyIncidents()
{
    co_await MainThreadHop{};
    const FetchSignature signature = currentSignature();
    // A second call with the same filter and search waits for the request in progress and sends
    // none of its own. Both the signature and the completion must be set for that.
    if (m_inFlightSignature == signature && m_inFlightFetch) {
        const SharedCompletion running = *m_inFlightFetch;
        co_await running;
        co_return;
    }
    // The record is made before the fetch is started, since the task runs at once and may finish
    // without suspending, for instance when there is no repository. Set afterwards, it would
    // describe a finished fetch and later calls would join that in place of starting one.
    m_inFlightSignature = signature;
    const SharedCompletion completion;
    m_inFlightFetch = completion;
    // An earlier fetch for another signature is neither cancelled nor awaited: the fetch
    // sequence makes its answer stale.
    QCoro::Task<void> shared = runSharedFetch(signature, completion, weak_from_this().lock());
    co_await completion;
}

QCoro::Task<void> IncidentState::runSharedFetch(FetchSignature signature, SharedCompletion completion,
                                                [[maybe_unused]] std::shared_ptr<IncidentState> keepAlive)
{
    // Completes on every path, so no caller waits for ever.
    const SharedCompletion::Guard guard(completion);
    QCoro::Task<void> fetch = performFetch(signature);
    co_await fetch;
    // Clears the record only while it is still this fetch's own. When a filter change has started
    // another fetch, the slower old one must not erase the newer entry, or further calls would
    // duplicate that request.
    if (m_inFlightFetch && *m_inFlightFetch == completion) {
        m_inFlightSignature.reset();
        m_inFlightFetch.reset();
    }
}

QCoro::Task<void> IncidentState::performFetch(FetchSignature signature)
{
    if (!m_repository) {
        m_log.error(QStringLiteral("Repository not initialized"));
        setHasIncidentsError(true);
        co_return;
    }
    // With another filter or search the old lists are emptied at once, so they are not shown as
    // results of the new one. A refresh with the same signature keeps them on screen while it
    // runs.
    if (!m_lastFetchedSignature || *m_lastFetchedSignature != signature)
        setStatusStates({});
    // Identifies this fetch among overlapping ones. If fetch 4 is waiting when fetch 5 starts, 4
    // finds the counter at 5 and returns without touching lists or flags, whichever answer arrives
    // first.
    const quint64 number = ++m_fetchSequence;
    setIsLoadingIncidents(true);
    setHasIncidentsError(false);

    // A request by category also renews the list of statuses, while a request by status id relies
    // on the list held. With no statuses held there are no ids to ask for, so the category form is
    // used then as well.
    const bool byCategory = shouldRefreshAvailableStatuses() || m_availableStatuses.isEmpty();
    QStringList statusIds;
    QStringList categories;
    if (byCategory) {
        categories = Constants::Incidents::defaultStatusFilter();
    } else {
        for (const IncidentStatus &status : std::as_const(m_availableStatuses))
            statusIds.append(status.id);
    }

    const std::shared_ptr<IncidentRepository> repository = m_repository;
    std::optional<IncidentsByStatusPage> page;
    std::exception_ptr failure;
    try {
        QCoro::Task<IncidentsByStatusPage> run = repository->fetchIncidentsByStatus(
            statusIds, categories, kPageSize, signature.filter, m_searchQuery, kSortOrder);
        IncidentsByStatusPage fetched = co_await run;
        page = std::move(fetched);
    } catch (...) {
        // Kept rather than handled here, so that the staleness test comes first and an overtaken
        // fetch neither logs its error nor raises the error flag.
        failure = std::current_exception();
    }

    if (number != m_fetchSequence)
        co_return;  // a newer fetch owns the list and its flags
    if (page) {
        if (byCategory) {
            // Has to precede applyBundle, which sorts the pages by the held statuses and drops
            // those of unlisted ones. An answer without statuses stores an empty list, so the next
            // fetch goes by category again.
            setAvailableStatuses(page->availableStatuses.value_or(QList<IncidentStatus>{}));
            m_availableStatusesFetchedAt = m_clock();
        }
        applyBundle(*page);
        m_lastFetchedSignature = signature;
        setIsLoadingIncidents(false);
        co_return;
    }
    // A cancelled request is no error to show: loading ends, the error flag stays cleared and the
    // last signature is left as it was.
    if (isCancellation(failure)) {
        setIsLoadingIncidents(false);
        co_return;
    }
    QString description;
    try {
        // Rethrown so that describeCurrentException has an exception being handled to look at.
        std::rethrow_exception(failure);
    } catch (...) {
        description = describeCurrentException();
    }
    m_log.error(QStringLiteral("Incidents fetch error: ") + description);
    setHasIncidentsError(true);
    setIsLoadingIncidents(false);
}

void IncidentState::applyBundle(const IncidentsByStatusPage &page)
{
    // Maps an id to its status, with the same choice among repeated ids as displayedStatusIds
    // makes. It points into the held statuses, so that list must not be replaced while this method
    // runs.
    QHash<QString, const IncidentStatus *> index;
    index.reserve(m_availableStatuses.size());
    for (const IncidentStatus &status : std::as_const(m_availableStatuses)) {
        if (!index.contains(status.id))
            index.insert(status.id, &status);  // the first entry of a repeated id counts
    }
    QSet<QString> valid;
    for (const QString &id : displayedStatusIds()) {
        if (index.contains(id))
            valid.insert(id);
    }

    // Changes are gathered in a copy and assigned once at the end, so listeners get at most one
    // signal and do not see a half-updated map.
    QMap<QString, StatusState> next = m_statusStates;
    for (auto it = next.begin(); it != next.end();) {
        // A status the service no longer lists loses its entry, together with the incidents loaded
        // for it.
        if (valid.contains(it.key()))
            ++it;
        else
            it = next.erase(it);
    }
    for (const QString &id : std::as_const(valid)) {
        const auto pageIt = page.pages.constFind(id);
        if (pageIt == page.pages.constEnd())
            continue;  // keeps its entry, or keeps having none
        const auto existing = next.constFind(id);
        // The next cursor decides whether more can be loaded: without one the page is the last.
        // The entry is built from this page alone, so a list extended by loadMoreInStatus returns
        // to the length of the page, with no loading mark.
        StatusState state{*index.value(id), pageIt->incidents, pageIt->nextCursor, pageIt->nextCursor.has_value(),
                          false, pageIt->totalCount};
        if (existing != next.constEnd() && *existing == state)
            continue;  // leaves the held list shared and untouched
        next.insert(id, std::move(state));
    }
    setStatusStates(std::move(next));
}

QList<Incident> IncidentState::mergePreservingOrder(const QList<Incident> &existing, const QList<Incident> &incoming)
{
    // Keeps the existing order and appends unseen incidents. With [a, b] held and [b, c] arriving
    // the result is [a, b, c], and b stays the held copy; pages can overlap when incidents move
    // between two requests.
    QList<Incident> merged = existing;
    QSet<QString> seen;
    seen.reserve(existing.size() + incoming.size());
    for (const Incident &incident : existing)
        seen.insert(incident.id);
    for (const Incident &incident : incoming) {
        if (seen.contains(incident.id))
            continue;
        seen.insert(incident.id);
        merged.append(incident);
    }
    return merged;
}

QCoro::Task<void> IncidentState::loadMoreInStatus(QString statusId)
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository)
        co_return;
    const auto found = m_statusStates.constFind(statusId);
    // The loading mark makes a second call return here, so the same cursor is not requested twice.
    // Nothing suspends between this test and the setting of the mark, so two calls cannot both
    // pass.
    if (found == m_statusStates.constEnd() || !found->hasMore || found->isLoadingMore || !found->cursor)
        co_return;

    // Copied before the map is replaced below, which ends the use of the iterator. This is the
    // entry put back if the request fails, and the base to which the new page is added.
    const StatusState remembered = *found;
    StatusState loading = remembered;
    loading.isLoadingMore = true;
    {
        QMap<QString, StatusState> next = m_statusStates;
        next.insert(statusId, loading);
        setStatusStates(std::move(next));
    }
    const QString cursor = *remembered.cursor;
    m_log.debug(QStringLiteral("Loading more in status ") + statusId + QStringLiteral(" cursor=") + cursor);
    // Taken before the request, to tell afterwards whether the page still fits the filter and
    // search on display.
    const FetchSignature started = currentSignature();

    const std::shared_ptr<IncidentRepository> repository = m_repository;
    const QStringList incidentStatus{statusId};
    std::optional<IncidentsPage> page;
    try {
        QCoro::Task<IncidentsPage> run = repository->fetchMoreIncidents(
            kPageSize, QStringList(), incidentStatus, m_selectedFilter, m_searchQuery, cursor, kSortOrder);
        IncidentsPage fetched = co_await run;
        page = std::move(fetched);
    } catch (...) {
        m_log.error(QStringLiteral("Load more in status ") + statusId + QStringLiteral(" error: ")
                    + describeCurrentException());
    }

    // Read again after the wait, so what happened to other statuses in the meantime is kept and
    // only this status's entry is replaced.
    QMap<QString, StatusState> next = m_statusStates;
    if (currentSignature() != started) {
        // The page belongs to the previous filter or search; it must not reach the new list.
        // Only this call's own loading mark is taken back, when it is still what is held.
        m_log.debug(QStringLiteral("Discarding page of status ") + statusId
                    + QStringLiteral(" fetched for a previous filter or search"));
        const auto held = next.constFind(statusId);
        if (held != next.constEnd() && *held == loading) {
            next.insert(statusId, remembered);
            setStatusStates(std::move(next));
        }
        co_return;
    }
    if (!page) {
        // Puts back the entry without its loading mark and with the same cursor, so the user can
        // try the same page again.
        next.insert(statusId, remembered);
        setStatusStates(std::move(next));
        co_return;
    }
    const QList<Incident> merged = mergePreservingOrder(remembered.incidents, page->incidents);
    // The total is not allowed to fall below what is listed: 45 merged incidents against a
    // reported total of 40 give 45. A page without a total leaves the earlier figure standing.
    std::optional<qint64> total = remembered.totalCount;
    if (page->totalCount)
        total = std::max<qint64>(*page->totalCount, merged.size());
    next.insert(statusId, StatusState{remembered.status, merged, page->nextCursor, page->nextCursor.has_value(),
                                      false, total});
    setStatusStates(std::move(next));
}

// ---- filter, search, teams and roles ------------------------------------------------------------------

QCoro::Task<void> IncidentState::setFilter(IncidentTeamFilter filter)
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (filter == m_selectedFilter) {
        m_log.info(QStringLiteral("setFilter ignored: already ") + describeFilter(filter));
        co_return;
    }
    m_log.info(QStringLiteral("setFilter ") + describeFilter(m_selectedFilter) + QStringLiteral(" -> ")
               + describeFilter(filter));
    // Assigned before the fetch starts, because the fetch takes its signature and its filter from
    // the member.
    assignSelectedFilter(filter);

    const std::optional<QString> teamId = filter.teamID();
    std::optional<QString> teamName;
    if (teamId) {
        // The name comes from the teams loaded so far. If the team is not among them, the id is
        // reported without a name.
        for (const Team &team : std::as_const(m_availableTeams)) {
            if (team.id == *teamId) {
                teamName = team.name;
                break;
            }
        }
    }
    m_log.track(IncidentFilterChanged(filter.kind(), teamId, teamName));
    QCoro::Task<void> fetch = fetchMyIncidents();
    co_await fetch;
}

QString IncidentState::trimmedSearchQuery() const
{
    return m_searchQuery.trimmed();
}

void IncidentState::setSearchQuery(const QString &query)
{
    // Compares and keeps the text as typed, spaces included. No fetch starts here; the caller
    // requests one through fetchMyIncidents.
    if (query != m_searchQuery) {
        m_searchQuery = query;
        emit searchQueryChanged();
    }
    // Cleared: searching again for an earlier text is reported again.
    if (trimmedSearchQuery().isEmpty())
        m_lastTrackedSearchQuery.reset();
}

void IncidentState::trackSearchPerformed()
{
    const QString trimmed = trimmedSearchQuery();
    // Only the last reported text is remembered: "db" followed by "db " is reported once, but
    // "db", "api", "db" is reported three times.
    if (trimmed.isEmpty() || m_lastTrackedSearchQuery == trimmed)
        return;
    m_lastTrackedSearchQuery = trimmed;
    m_log.track(IncidentSearchPerformed());  // never the text itself
}

QCoro::Task<void> IncidentState::refreshTeams()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        m_log.error(QStringLiteral("refreshTeams: repository not initialized"));
        co_return;
    }
    setIsLoadingTeams(true);
    const std::shared_ptr<IncidentRepository> repository = m_repository;
    try {
        QCoro::Task<QList<Team>> run = repository->fetchTeams();
        QList<Team> teams = co_await run;
        setAvailableTeams(std::move(teams));
        // Counted from the member, because the local list has been moved away by now. A failed
        // request leaves the earlier teams in place.
        m_log.info(QStringLiteral("refreshTeams stored %1 teams in state").arg(m_availableTeams.size()));
    } catch (...) {
        m_log.error(QStringLiteral("refreshTeams error: ") + describeCurrentException());
    }
    setIsLoadingTeams(false);
}

QCoro::Task<void> IncidentState::refreshIncidentRoles()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    if (!m_repository) {
        m_log.error(QStringLiteral("refreshIncidentRoles: repository not initialized"));
        co_return;
    }
    const std::shared_ptr<IncidentRepository> repository = m_repository;
    std::optional<QList<IncidentRole>> roles;
    try {
        QCoro::Task<QList<IncidentRole>> run = repository->fetchIncidentRoles();
        QList<IncidentRole> fetched = co_await run;
        roles = std::move(fetched);
    } catch (...) {
        m_log.error(QStringLiteral("refreshIncidentRoles error: ") + describeCurrentException());
        // Leaves the lead role known so far. A successful answer without a lead role, by contrast,
        // clears it below.
        co_return;
    }
    std::optional<QString> lead;
    // The first role of type "lead" counts; later ones are not looked at.
    for (const IncidentRole &role : std::as_const(*roles)) {
        if (role.roleType == QStringLiteral("lead")) {
            lead = role.id;
            break;
        }
    }
    setLeadRoleID(lead);
    m_log.info(QStringLiteral("refreshIncidentRoles resolved lead role ") + lead.value_or(QStringLiteral("none")));
}

// ---- feature access and seat type ------------------------------------------------------------------------

QCoro::Task<void> IncidentState::refreshFeatureAccess()
{
    co_await MainThreadHop{};
    const std::shared_ptr<IncidentState> keepAlive = weak_from_this().lock();
    std::optional<FeatureAccessResponse> response;
    try {
        // Goes to the tool bridge directly and not through the repository, so it needs no
        // configure() beforehand.
        QCoro::Task<std::optional<FeatureAccessResponse>> run =
            GoCommandRunner::run<std::optional<FeatureAccessResponse>>(QStringLiteral("feature-access-json"), {});
        std::optional<FeatureAccessResponse> fetched = co_await run;
        response = std::move(fetched);
    } catch (...) {
        co_return;  // the held value stays; nothing is reported
    }
    // The tool may answer with no value; that changes nothing, just as a failure does.
    if (response)
        updateFeatureAccess(response->featureAccess);
}

void IncidentState::updateFeatureAccess(std::optional<FeatureAccess> featureAccess)
{
    // Passed on before the comparison below, so unchanged flags are applied again at each update.
    // Effects registered after the first answer therefore receive their values with the next one.
    // A missing flag counts as off, while a missing feature access leaves the effects as they are.
    if (featureAccess) {
        if (const std::shared_ptr<FeatureAccessEffects> effects = FeatureAccessEffects::registered()) {
            effects->setInternalBuild(featureAccess->internalBuild.value_or(false));
            effects->setPublicPluginRollout(featureAccess->desktopPublicPlugin.value_or(false));
        }
    }
    if (featureAccess == m_featureAccess)
        return;
    // Saved before the assignment, as both the skill test and the demo test compare the old value
    // with the new.
    const std::optional<FeatureAccess> old = m_featureAccess;
    m_featureAccess = featureAccess;
    emit featureAccessChanged();

    if (FeatureAccess::skillChanged(old, featureAccess)) {
        m_log.info(QStringLiteral("Feature access changed the incident skill, rewriting it"));
        // Its own task on the main thread; this update does not wait for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { rewriteSkills(); }, Qt::QueuedConnection);
    }

    // Missing access counts as no demo, so a first answer without the demo flag does not touch the
    // interval. A switch between the two re-times the app-state task, also when the scheduler is
    // stopped, since it keeps the override for its next start.
    const bool oldDemo = old && old->demo;
    const bool newDemo = featureAccess && featureAccess->demo;
    if (oldDemo != newDemo) {
        if (const std::shared_ptr<TaskIntervalControl> scheduler = m_taskScheduler.lock())
            scheduler->setInterval(kAppStateTaskId, newDemo ? kDemoInterval : kNormalInterval);
    }
}

QCoro::Task<void> IncidentState::rewriteSkills()
{
    // Held for the length of both rewrites, so replacing the registration during a wait does not
    // destroy the object in use. The second rewrite starts after the first has ended.
    const std::shared_ptr<FeatureAccessEffects> effects = FeatureAccessEffects::registered();
    if (!effects)
        co_return;
    QCoro::Task<void> claudeCode = effects->ensureClaudeCodeSkillUpdated();
    co_await claudeCode;
    QCoro::Task<void> codex = effects->ensureCodexSkillUpdated();
    co_await codex;
}

void IncidentState::updateSeatType(std::optional<QString> seatType)
{
    if (!seatType)
        return; // no usable user in the answer: the seat stays as known
    // Two seat types carry on-call rights, "on_call" and "on_call_responder"; other text sets the
    // flag to false.
    const bool onCall = seatType == QStringLiteral("on_call") || seatType == QStringLiteral("on_call_responder");
    setHasOnCallSeat(onCall);
}

} // namespace quellix
