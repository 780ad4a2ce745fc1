#pragma once

#include "core/IncidentTeamFilter.h"
#include "core/RunControl.h"
#include "model/AnyCodable.h"
#include "model/Incident.h"
#include "model/IncidentRole.h"
#include "model/IncidentStatus.h"
#include "model/Team.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

struct AppStateResponse;

// One page of incidents of one status.
struct IncidentsPage {
    QList<Incident> incidents;
    std::optional<QList<IncidentStatus>> availableStatuses;
    std::optional<qint64> totalCount;
    std::optional<QString> nextCursor;

    bool hasMore() const { return nextCursor.has_value(); }
    bool operator==(const IncidentsPage &) const = default;
};

// The result of one by-status fetch: a first page per status bucket, keyed by status id.
struct IncidentsByStatusPage {
    std::optional<QList<IncidentStatus>> availableStatuses;
    QMap<QString, IncidentsPage> pages;

    bool operator==(const IncidentsByStatusPage &) const = default;
};

struct IdentityResult {
    QString userId;
    std::optional<QString> userState;

    bool operator==(const IdentityResult &) const = default;
};

// The app's operations on incidents. Every operation may fail with the tool client's or the
// decoder's error, passed through unchanged. Each takes an optional run control, so that a
// caller can cancel what it no longer needs or set its own deadline; without one the run ends
// at the default deadline (RunControl::defaultTimeLimit).
class IncidentRepository {
public:
    virtual ~IncidentRepository() = default;

    virtual QCoro::Task<IdentityResult> fetchIdentity(RunControl control = {}) = 0;
    virtual QCoro::Task<IncidentsPage> fetchMyIncidents(int pageSize, QStringList status, QStringList incidentStatus,
                                                        IncidentTeamFilter filter, QString query,
                                                        std::optional<QString> sortBy, RunControl control = {}) = 0;
    virtual QCoro::Task<IncidentsPage> fetchMoreIncidents(int pageSize, QStringList status, QStringList incidentStatus,
                                                          IncidentTeamFilter filter, QString query, QString cursor,
                                                          std::optional<QString> sortBy, RunControl control = {}) = 0;
    virtual QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList statusIDs,
                                                                      QStringList statusCategoryFilter, int pageSize,
                                                                      IncidentTeamFilter filter, QString query,
                                                                      std::optional<QString> sortBy, RunControl control = {}) = 0;
    virtual QCoro::Task<QList<Team>> fetchTeams(RunControl control = {}) = 0;
    virtual QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl control = {}) = 0;
    virtual QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString> incidentId, RunControl control = {}) = 0;
    virtual QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl control = {}) = 0;
    virtual QCoro::Task<void> pinIncident(QString incidentId, RunControl control = {}) = 0;
    virtual QCoro::Task<void> unpinIncident(RunControl control = {}) = 0;
};

namespace IncidentListArguments {
// Arguments of "list-incidents-by-status-json", in the tool's order.
QStringList byStatus(const QStringList &statusIDs, const QStringList &statusCategoryFilter, int pageSize,
                     const IncidentTeamFilter &filter, const QString &query, const std::optional<QString> &sortBy);
// Arguments of "list-incidents-json"; the cursor only for further pages.
QStringList list(int pageSize, const QStringList &status, const QStringList &incidentStatus,
                 const IncidentTeamFilter &filter, const QString &query, const std::optional<QString> &sortBy,
                 const std::optional<QString> &cursor);
} // namespace IncidentListArguments

namespace PaginationMeta {
// "total_record_count": an integer, or a number with its fraction cut off; anything else none.
std::optional<qint64> totalCount(const std::optional<AnyCodableMap> &meta);
// "after" when it is text; any other value is logged at error level and gives none.
std::optional<QString> nextCursor(const std::optional<AnyCodableMap> &meta);
} // namespace PaginationMeta

} // namespace quellix
