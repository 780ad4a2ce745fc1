/*
 * Declares the repository that answers incident, team, role, identity, app-state and pin requests
 * by awaiting the command-line tool. Arguments are taken by value, so each coroutine owns them
 * while it is suspended.
 */
#pragma once

#include "base/LoggerFactory.h"
#include "core/IncidentRepository.h"

namespace quellix {

// IncidentRepository over the command-line tool. Holds no state besides its logger.
// Incident ids that may come from outside are checked before the tool runs.
class CLIIncidentRepository final : public IncidentRepository {
public:
    CLIIncidentRepository();

    // Default arguments of virtual methods follow the static type of the object expression, not
    // the override that runs. The defaults here should stay equal to those of the base class, or
    // the same call would behave differently through the two types.
    QCoro::Task<IdentityResult> fetchIdentity(RunControl control = {}) override;
    QCoro::Task<IncidentsPage> fetchMyIncidents(int pageSize, QStringList status, QStringList incidentStatus,
                                                IncidentTeamFilter filter, QString query,
                                                std::optional<QString> sortBy, RunControl control = {}) override;
    // `cursor` is meant to be the next cursor of the page before; it is required here, while
    // fetchMyIncidents has none.
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int pageSize, QStringList status, QStringList incidentStatus,
                                                  IncidentTeamFilter filter, QString query, QString cursor,
                                                  std::optional<QString> sortBy, RunControl control = {}) override;
    // The result holds one page per status, keyed as in the tool's response.
    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList statusIDs, QStringList statusCategoryFilter,
                                                              int pageSize, IncidentTeamFilter filter, QString query,
                                                              std::optional<QString> sortBy, RunControl control = {}) override;
    QCoro::Task<QList<Team>> fetchTeams(RunControl control = {}) override;
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl control = {}) override;
    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString> incidentId, RunControl control = {}) override;
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl control = {}) override;
    QCoro::Task<void> pinIncident(QString incidentId, RunControl control = {}) override;
    QCoro::Task<void> unpinIncident(RunControl control = {}) override;

private:
    // Also handed to the identifier checks, so their messages appear under the same category.
    OLogger m_log;
};

} // namespace quellix
