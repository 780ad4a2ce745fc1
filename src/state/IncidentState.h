#pragma once

#include "base/LoggerFactory.h"
#include "core/IncidentRepository.h"
#include "core/IncidentTeamFilter.h"
#include "model/Event.h"
#include "model/FeatureAccess.h"
#include "model/Incident.h"
#include "model/IncidentStatus.h"
#include "model/Team.h"
#include "state/SharedCompletion.h"
#include "state/StatusState.h"

#include <QHash>
#include "state/TaskIntervalControl.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quellix {

// The app's one observable store: identity, the pinned incident and its events, the incident
// lists by status with paging, filter and search, teams and the lead role, feature access and
// the on-call seat flag. Main thread only.
//
// Every published value has a change signal that is emitted only when the value really
// changes (records compare field by field, events included), so a poll that brings nothing
// new makes no view redraw.
//
// Own it with std::shared_ptr (no QObject parent): a running operation keeps the store alive
// until it ends. Every tool run goes through the repository (or the tool bridge) and suspends
// the calling coroutine without blocking the thread.
class IncidentState : public QObject, public std::enable_shared_from_this<IncidentState> {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // The list's page size and sort order, for both kinds of list fetch.
    static constexpr int kPageSize = 10;
    static const QString kSortOrder;             // "severity_then_newest_first"
    // The task whose interval follows the demo flag, and its two intervals.
    static const QString kAppStateTaskId;        // "app-state-sync"
    static constexpr std::chrono::milliseconds kDemoInterval{1000};
    static constexpr std::chrono::milliseconds kNormalInterval{5000};
    // How long the listed statuses are reused before they are asked for again.
    static constexpr qint64 kStatusesMaxAgeSeconds = 3600;

    // `clock` gives the current time (UTC) for the age of the listed statuses; the system
    // clock when empty.
    explicit IncidentState(Clock clock = {});
    ~IncidentState() override;

    // ---- configuration and identity -------------------------------------------------------

    // Stores the repository and (weakly) the scheduler; takes the user id from the keychain
    // profile's cached identity when none is known and then filters by the user's own incidents.
    void configure(std::shared_ptr<IncidentRepository> repository, std::weak_ptr<TaskIntervalControl> taskScheduler);
    std::shared_ptr<IncidentRepository> repository() const { return m_repository; }

    // Loads the identity: user id, default filter, seat type. Never fails to its caller.
    QCoro::Task<void> fetchIdentity();
    // The identity when none is known, then the lists and the pin together.
    QCoro::Task<void> refreshAllState();

    const std::optional<QString> &currentUserId() const { return m_currentUserId; }
    bool isLoadingIdentity() const { return m_isLoadingIdentity; }
    const std::optional<QString> &identityError() const { return m_identityError; }

    // ---- pinned incident --------------------------------------------------------------------

    // Pin actions change the store at once and reach the tool afterwards. `events` none asks
    // for them to be fetched.
    QCoro::Task<void> pinIncident(Incident incident, std::optional<QList<Event>> events);
    QCoro::Task<void> pinIncidentById(QString incidentId);
    QCoro::Task<void> unpinIncident();
    // Publishes a pin the tool already knows; `prefetch` fetches the events when none are given.
    void setPinnedIncident(std::optional<Incident> incident, std::optional<QList<Event>> events, bool prefetch);
    void updatePinnedIncidentEvents(QList<Event> events);
    void clearPinnedIncident();
    // Reads the pin the tool keeps and mirrors it, unless a pin action of the app (a link, a
    // click) came after it started: then the newer pin stands, in the store and in the tool.
    QCoro::Task<void> loadPinnedIncidentState();

    // The pin sequence: a background fetch of the pinned incident or its events captures it
    // before its tool call and drops its result when it has moved since.
    quint64 capturePinSequence() const { return m_pinActionSequence; }
    // Completes once every write of the tool's pin asked for so far has ended: a reader of the
    // tool's pin awaits it first, or it could read the pin an action of the app is replacing.
    SharedCompletion toolPinWritesDone() const { return m_lastToolPinWrite; }
    bool isPinActionStale(quint64 captured) const { return m_pinActionSequence != captured; }

    const std::optional<Incident> &pinnedIncident() const { return m_pinnedIncident; }
    const std::optional<QList<Event>> &pinnedIncidentEvents() const { return m_pinnedIncidentEvents; }

    // ---- incident lists by status -------------------------------------------------------------

    // The first page of every displayed status for the current filter and search text. Calls
    // for the same filter and text while one runs share its one tool run.
    QCoro::Task<void> fetchMyIncidents();
    // The next page of one status.
    QCoro::Task<void> loadMoreInStatus(QString statusId);
    void toggleStatusCollapsed(const QString &statusId);

    // Section order: by category, then rank (none last), then as the service listed them.
    QStringList displayedStatusIds() const;
    // The incidents of all displayed sections, section after section.
    QList<Incident> incidents() const;

    const QMap<QString, StatusState> &statusStates() const { return m_statusStates; }
    const QList<IncidentStatus> &availableStatuses() const { return m_availableStatuses; }
    const std::optional<QDateTime> &availableStatusesFetchedAt() const { return m_availableStatusesFetchedAt; }
    const QSet<QString> &collapsedStatusIds() const { return m_collapsedStatusIds; }
    bool isLoadingIncidents() const { return m_isLoadingIncidents; }
    bool hasIncidentsError() const { return m_hasIncidentsError; }
    quint64 fetchSequence() const { return m_fetchSequence; }

    // ---- filter, search, teams and roles -----------------------------------------------------

    // Switches the filter, reports it and refetches; an equal filter does nothing.
    QCoro::Task<void> setFilter(IncidentTeamFilter filter);
    const IncidentTeamFilter &selectedFilter() const { return m_selectedFilter; }

    const QString &searchQuery() const { return m_searchQuery; }
    // Does not fetch (the list view fetches after its own debounce).
    void setSearchQuery(const QString &query);
    QString trimmedSearchQuery() const;
    bool hasActiveSearch() const { return !trimmedSearchQuery().isEmpty(); }
    // Reports a search at most once per distinct trimmed text.
    void trackSearchPerformed();
    const std::optional<QString> &lastTrackedSearchQuery() const { return m_lastTrackedSearchQuery; }

    QCoro::Task<void> refreshTeams();
    QCoro::Task<void> refreshIncidentRoles();
    const QList<Team> &availableTeams() const { return m_availableTeams; }
    bool isLoadingTeams() const { return m_isLoadingTeams; }
    const std::optional<QString> &leadRoleID() const { return m_leadRoleID; }

    // Set by the surfaces' filter dropdowns; the store only holds them.
    bool isFilterDropdownOpen() const { return m_isFilterDropdownOpen; }
    void setFilterDropdownOpen(bool open);
    bool isMenuBarFilterDropdownOpen() const { return m_isMenuBarFilterDropdownOpen; }
    void setMenuBarFilterDropdownOpen(bool open);

    // The app-state poll cursor kept between ticks by the sync task; the store never reads it.
    const std::optional<QString> &pollCursor() const { return m_pollCursor; }
    void setPollCursor(std::optional<QString> cursor) { m_pollCursor = std::move(cursor); }

    // ---- feature access and seat type ----------------------------------------------------------

    // "feature-access-json"; a failure changes nothing and is not reported.
    QCoro::Task<void> refreshFeatureAccess();
    void updateFeatureAccess(std::optional<FeatureAccess> featureAccess);
    // "on_call" and "on_call_responder" are on-call seats. No seat type (an answer without a
    // usable user) keeps the seat already known.
    void updateSeatType(std::optional<QString> seatType);
    // Rewrites the coding agents' installed skills (through the registered FeatureAccessEffects).
    static QCoro::Task<void> rewriteSkills();

    const std::optional<FeatureAccess> &featureAccess() const { return m_featureAccess; }
    bool investigationsEnabled() const { return m_featureAccess && m_featureAccess->investigations; }
    const std::optional<bool> &hasOnCallSeat() const { return m_hasOnCallSeat; }

signals:
    void pinnedIncidentChanged();
    void pinnedIncidentEventsChanged();
    void statusStatesChanged();
    void availableStatusesChanged();
    void collapsedStatusIdsChanged();
    void isLoadingIncidentsChanged();
    void hasIncidentsErrorChanged();
    void searchQueryChanged();
    void selectedFilterChanged();
    void availableTeamsChanged();
    void isLoadingTeamsChanged();
    void leadRoleIDChanged();
    void isFilterDropdownOpenChanged();
    void isMenuBarFilterDropdownOpenChanged();
    void featureAccessChanged();
    void currentUserIdChanged();
    void isLoadingIdentityChanged();
    void identityErrorChanged();
    void hasOnCallSeatChanged();

private:
    // Lets the benchmark apply a list result the way a fetch does, without the tool.
    friend struct IncidentStateTestAccess;

    struct FetchSignature {
        IncidentTeamFilter filter;
        QString query;
        bool operator==(const FetchSignature &) const = default;
    };

    FetchSignature currentSignature() const;
    bool shouldRefreshAvailableStatuses() const;
    QCoro::Task<void> runSharedFetch(FetchSignature signature, SharedCompletion completion,
                                     std::shared_ptr<IncidentState> keepAlive);
    QCoro::Task<void> performFetch(FetchSignature signature);
    void applyBundle(const IncidentsByStatusPage &page);
    static QList<Incident> mergePreservingOrder(const QList<Incident> &existing, const QList<Incident> &incoming);
    void advancePinSequence() { ++m_pinActionSequence; }
    void startPrefetch(const Incident &incident);
    static QCoro::Task<void> prefetchEvents(QPointer<IncidentState> store, std::shared_ptr<IncidentRepository> repository,
                                            Incident incident, quint64 captured, OLogger log);
    void startInvestigationSync(const QString &incidentId);
    // Pin actions in flight. Each remembers what the store showed before it and whose value
    // that was; the store's pin belongs to the action that set it last (m_pinOwner, 0 when no
    // action's). A failed action puts back what it remembered only while the store still holds
    // what it set; otherwise a later action that remembered its value (never taken by the
    // tool) remembers what it replaced instead.
    struct PendingPinAction {
        std::optional<QString> setId; // the incident this action pinned; none for an unpin
        std::optional<Incident> previousIncident;
        std::optional<QList<Event>> previousEvents;
        quint64 previousOwner = 0;
    };
    void beginPinAction(quint64 sequence, std::optional<QString> setId, std::optional<Incident> previousIncident,
                        std::optional<QList<Event>> previousEvents);
    void endPinAction(quint64 sequence, bool succeeded);
    // The tool's pin is written by one run at a time, in the order the writes were asked for
    // (two runs side by side could land in either order): a write awaits the one before it.
    // Returns the completion the caller's write finishes (by a Guard around the run).
    SharedCompletion queueToolPinWrite(SharedCompletion *previous);

    void setCurrentUserId(std::optional<QString> value);
    void setIsLoadingIdentity(bool value);
    void setIdentityError(std::optional<QString> value);
    void assignPinnedIncident(std::optional<Incident> value);
    void assignPinnedIncidentEvents(std::optional<QList<Event>> value);
    void setStatusStates(QMap<QString, StatusState> value);
    void setAvailableStatuses(QList<IncidentStatus> value);
    void setIsLoadingIncidents(bool value);
    void setHasIncidentsError(bool value);
    void assignSelectedFilter(IncidentTeamFilter value);
    void setAvailableTeams(QList<Team> value);
    void setIsLoadingTeams(bool value);
    void setLeadRoleID(std::optional<QString> value);
    void setHasOnCallSeat(std::optional<bool> value);

    Clock m_clock;

    std::optional<Incident> m_pinnedIncident;
    std::optional<QList<Event>> m_pinnedIncidentEvents;
    QMap<QString, StatusState> m_statusStates;
    QList<IncidentStatus> m_availableStatuses;
    std::optional<QDateTime> m_availableStatusesFetchedAt;
    QSet<QString> m_collapsedStatusIds;
    bool m_isLoadingIncidents = false;
    bool m_hasIncidentsError = false;
    QString m_searchQuery;
    std::optional<QString> m_lastTrackedSearchQuery;
    IncidentTeamFilter m_selectedFilter;
    QList<Team> m_availableTeams;
    bool m_isLoadingTeams = false;
    std::optional<QString> m_leadRoleID;
    bool m_isFilterDropdownOpen = false;
    bool m_isMenuBarFilterDropdownOpen = false;
    std::optional<QString> m_pollCursor;
    std::optional<FeatureAccess> m_featureAccess;
    std::optional<QString> m_currentUserId;
    bool m_isLoadingIdentity = false;
    std::optional<QString> m_identityError;
    std::optional<bool> m_hasOnCallSeat;
    quint64 m_pinActionSequence = 0;
    QHash<quint64, PendingPinAction> m_pendingPinActions;
    quint64 m_pinOwner = 0;
    SharedCompletion m_lastToolPinWrite; // complete when no write of the tool's pin is under way
    std::shared_ptr<IncidentRepository> m_repository;
    std::weak_ptr<TaskIntervalControl> m_taskScheduler;
    OLogger m_log;
    quint64 m_fetchSequence = 0;
    std::optional<FetchSignature> m_lastFetchedSignature;
    std::optional<FetchSignature> m_inFlightSignature;
    std::optional<SharedCompletion> m_inFlightFetch;
};

// Two event lists with the same events, field by field (Event's own equality is by id).
bool sameEvents(const QList<Event> &a, const QList<Event> &b);

} // namespace quellix
