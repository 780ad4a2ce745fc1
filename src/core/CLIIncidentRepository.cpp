/*
 * Turns repository calls into runs of the command-line tool: build the arguments, await the
 * decoded response, then map it to a page or a plain value. The list fetches share
 * IncidentListArguments for their flags and PaginationMeta for the total and the next cursor. A
 * cursor read from one page goes back to the tool through fetchMoreIncidents as --after. Failures
 * of a run are not caught here, so they reach whoever awaits the task.
 */
#include "core/CLIIncidentRepository.h"

#include "core/GoCommandRunner.h"
#include "core/OutsideIdentifier.h"
#include "model/AppStateResponse.h"
#include "model/IdentityResponse.h"
#include "model/ListIncidentRolesResponse.h"
#include "model/ListIncidentsByStatusResponse.h"
#include "model/ListIncidentsResponse.h"
#include "model/ListTeamsResponse.h"
#include "model/PinIncidentResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace quellix {

namespace {

const QString kListIncidents = QStringLiteral("list-incidents-json");
const QString kListByStatus = QStringLiteral("list-incidents-by-status-json");
// Reading, setting and clearing the pin all use this subcommand; the arguments alone tell them
// apart: none, an incident id, or --unset.
const QString kPinIncident = QStringLiteral("pin-incident-json");

// Appends the flags that both list commands share, in the order sort, team filter, query. The
// query is trimmed first, so "  db  " is sent as --query db, and one made of blanks adds no flag
// at all.
void appendCommonTail(QStringList &args, const std::optional<QString> &sortBy, const IncidentTeamFilter &filter,
                      const QString &query)
{
    if (sortBy)
        args << QStringLiteral("--sort-by") << *sortBy;
    args << filter.arguments();
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty())
        args << QStringLiteral("--query") << trimmed;
}

// Used for first and later pages alike, so both read the metadata the same way. A missing total or
// cursor stays nullopt and does not fail the page.
IncidentsPage pageFrom(const ListIncidentsResponse &response)
{
    return IncidentsPage{response.incidents, response.availableStatuses,
                         PaginationMeta::totalCount(response.paginationMeta),
                         PaginationMeta::nextCursor(response.paginationMeta)};
}


// Gives the compact JSON text of a value for log messages. Strings keep their quotes, so the text
// "5" and the number 5 can be told apart in the log.
QString renderValue(const AnyCodable &value)
{
    const QJsonValue json = value.toJson();
    switch (json.type()) {
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    default: {
        // QJsonDocument holds just an array or an object at its top level, so a scalar is wrapped
        // in a one-element array and the two brackets are cut off again: 42 becomes [42], then 42.
        const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    }
}

} // namespace

// ---- arguments and pagination -----------------------------------------------

QStringList IncidentListArguments::byStatus(const QStringList &statusIDs, const QStringList &statusCategoryFilter,
                                            int pageSize, const IncidentTeamFilter &filter, const QString &query,
                                            const std::optional<QString> &sortBy)
{
    // Both status filters are optional here, and an empty list leaves its flag out. Status ids "a"
    // and "b" with page size 20 give --page-size 20 --status-ids a,b, followed by the common tail.
    QStringList args{QStringLiteral("--page-size"), QString::number(pageSize)};
    if (!statusIDs.isEmpty())
        args << QStringLiteral("--status-ids") << statusIDs.join(QLatin1Char(','));
    if (!statusCategoryFilter.isEmpty())
        args << QStringLiteral("--status") << statusCategoryFilter.join(QLatin1Char(','));
    appendCommonTail(args, sortBy, filter, query);
    return args;
}

QStringList IncidentListArguments::list(int pageSize, const QStringList &status, const QStringList &incidentStatus,
                                        const IncidentTeamFilter &filter, const QString &query,
                                        const std::optional<QString> &sortBy, const std::optional<QString> &cursor)
{
    // Unlike in byStatus, --status is passed even when the list is empty; its value is then an
    // empty argument. --incident-status is still left out when it has no entries.
    QStringList args{QStringLiteral("--page-size"), QString::number(pageSize), QStringLiteral("--status"),
                     status.join(QLatin1Char(','))};
    if (!incidentStatus.isEmpty())
        args << QStringLiteral("--incident-status") << incidentStatus.join(QLatin1Char(','));
    appendCommonTail(args, sortBy, filter, query);
    // The test is for presence, not content: a cursor that is set but empty is still sent.
    if (cursor)
        args << QStringLiteral("--after") << *cursor;
    return args;
}

std::optional<qint64> PaginationMeta::totalCount(const std::optional<AnyCodableMap> &meta)
{
    if (!meta)
        return std::nullopt;
    const auto it = meta->constFind(QStringLiteral("total_record_count"));
    if (it == meta->constEnd())
        return std::nullopt;
    if (const qint64 *i = it->intValue())
        return *i;
    if (const double *d = it->doubleValue()) {
        const double truncated = std::trunc(*d);
        // Casting a double outside the qint64 range is undefined behaviour, so the range is
        // checked first. The lower bound, -2^63, is itself a valid qint64 and is allowed; the
        // upper bound, 2^63, is one past the largest and is excluded. isfinite rejects NaN and the
        // infinities.
        if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)
            return static_cast<qint64>(truncated);
    }
    return std::nullopt;
}

// No metadata or no "after" key quietly means there is no next cursor. A value of another type,
// such as the number 17, gives nullopt too but is logged first, because paging would otherwise
// stop without a trace.
std::optional<QString> PaginationMeta::nextCursor(const std::optional<AnyCodableMap> &meta)
{
    if (!meta)
        return std::nullopt;
    const auto it = meta->constFind(QStringLiteral("after"));
    if (it == meta->constEnd())
        return std::nullopt;
    if (const QString *s = it->stringValue())
        return *s;
    // This function has no repository object whose logger it could use, so it keeps its own,
    // created once when the first unusable cursor turns up.
    static const OLogger log = LoggerFactory::logger(QStringLiteral("incidents"));
    log.error(QStringLiteral("Pagination cursor 'after' is present but not a String: ") + renderValue(*it));
    return std::nullopt;
}

// ---- repository ---------------------------------------------------------------

CLIIncidentRepository::CLIIncidentRepository()
    : m_log(LoggerFactory::logger(QStringLiteral("incidents")))
{
}

QCoro::Task<IdentityResult> CLIIncidentRepository::fetchIdentity(RunControl control)
{
    QCoro::Task<IdentityResponse> run =
        GoCommandRunner::run<IdentityResponse>(QStringLiteral("identity-self-json"), {}, std::move(control));
    const IdentityResponse response = co_await run;
    m_log.debug(QStringLiteral("Fetched user ID: ") + response.identity.userId);
    co_return IdentityResult{response.identity.userId, response.identity.userState};
}

QCoro::Task<IncidentsPage> CLIIncidentRepository::fetchMyIncidents(int pageSize, QStringList status,
                                                                   QStringList incidentStatus,
                                                                   IncidentTeamFilter filter, QString query,
                                                                   std::optional<QString> sortBy, RunControl control)
{
    // The nullopt cursor leaves out --after, which asks for the first page.
    QCoro::Task<ListIncidentsResponse> run = GoCommandRunner::run<ListIncidentsResponse>(kListIncidents,
        IncidentListArguments::list(pageSize, status, incidentStatus, filter, query, sortBy, std::nullopt),
        std::move(control));
    const ListIncidentsResponse response = co_await run;
    m_log.debug(QStringLiteral("Fetched %1 incidents").arg(response.incidents.size()));
    co_return pageFrom(response);
}

QCoro::Task<IncidentsPage> CLIIncidentRepository::fetchMoreIncidents(int pageSize, QStringList status,
                                                                     QStringList incidentStatus,
                                                                     IncidentTeamFilter filter, QString query,
                                                                     QString cursor, std::optional<QString> sortBy,
                                                                     RunControl control)
{
    // With the same filters, sort and page size, this command differs from the first page's only
    // by the trailing --after and its cursor. The builder does not check that they match, so the
    // caller has to repeat them.
    QCoro::Task<ListIncidentsResponse> run =
        GoCommandRunner::run<ListIncidentsResponse>(kListIncidents, IncidentListArguments::list(pageSize, status, incidentStatus, filter, query, sortBy, cursor),
        std::move(control));
    const ListIncidentsResponse response = co_await run;
    m_log.debug(QStringLiteral("Fetched %1 more incidents").arg(response.incidents.size()));
    co_return pageFrom(response);
}

// Fetches all status buckets in one run and splits the response into a page per status. Each
// bucket has its own metadata and so its own total and next cursor.
QCoro::Task<IncidentsByStatusPage> CLIIncidentRepository::fetchIncidentsByStatus(
    QStringList statusIDs, QStringList statusCategoryFilter, int pageSize, IncidentTeamFilter filter, QString query,
    std::optional<QString> sortBy, RunControl control)
{
    QCoro::Task<ListIncidentsByStatusResponse> run =
        GoCommandRunner::run<ListIncidentsByStatusResponse>(kListByStatus,
        IncidentListArguments::byStatus(statusIDs, statusCategoryFilter, pageSize, filter, query, sortBy),
        std::move(control));
    const ListIncidentsByStatusResponse response = co_await run;
    m_log.debug(QStringLiteral("Bundled fetch returned %1 status buckets").arg(response.results.size()));
    IncidentsByStatusPage result;
    result.availableStatuses = response.availableStatuses;
    for (auto it = response.results.begin(); it != response.results.end(); ++it) {
        // The available statuses come once for the whole response and are stored on the result
        // above, so the individual pages carry nullopt for them.
        result.pages.insert(it.key(), IncidentsPage{it->incidents, std::nullopt,
                                                    PaginationMeta::totalCount(it->paginationMeta),
                                                    PaginationMeta::nextCursor(it->paginationMeta)});
    }
    co_return result;
}

QCoro::Task<QList<Team>> CLIIncidentRepository::fetchTeams(RunControl control)
{
    m_log.info(QStringLiteral("fetchTeams calling list-teams-json"));
    QCoro::Task<ListTeamsResponse> run =
        GoCommandRunner::run<ListTeamsResponse>(QStringLiteral("list-teams-json"), {}, std::move(control));
    const ListTeamsResponse response = co_await run;
    // The names are gathered for the log line alone; the teams are returned as decoded.
    QStringList names;
    names.reserve(response.teams.size());
    for (const Team &team : response.teams)
        names << team.name;
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a team name containing "%2" could be taken for a marker. The count is made a
    // string because this form takes strings only.
    m_log.info(QStringLiteral("fetchTeams got %1 teams: [%2]")
                   .arg(QString::number(response.teams.size()), names.join(QStringLiteral(", "))));
    co_return response.teams;
}

QCoro::Task<QList<IncidentRole>> CLIIncidentRepository::fetchIncidentRoles(RunControl control)
{
    QCoro::Task<ListIncidentRolesResponse> run =
        GoCommandRunner::run<ListIncidentRolesResponse>(QStringLiteral("list-incident-roles-json"), {}, std::move(control));
    const ListIncidentRolesResponse response = co_await run;
    m_log.info(QStringLiteral("fetchIncidentRoles got %1 roles").arg(response.incidentRoles.size()));
    co_return response.incidentRoles;
}

QCoro::Task<AppStateResponse> CLIIncidentRepository::fetchAppState(std::optional<QString> incidentId, RunControl control)
{
    // Without an incident id the list stays empty and the tool runs with no arguments; a given id
    // is checked before it is added.
    QStringList args;
    if (incidentId) {
        OutsideIdentifier::require(m_log, QStringLiteral("incident id"), *incidentId);
        args << QStringLiteral("--incident-id") << *incidentId;
    }
    QCoro::Task<AppStateResponse> run =
        GoCommandRunner::run<AppStateResponse>(QStringLiteral("app-state-json"), args, std::move(control));
    co_return co_await run;
}

QCoro::Task<std::optional<QString>> CLIIncidentRepository::getPinnedIncidentId(RunControl control)
{
    QCoro::Task<PinIncidentResponse> run = GoCommandRunner::run<PinIncidentResponse>(kPinIncident, {}, std::move(control));
    // With no arguments the subcommand is used as a query. An id absent from the response is
    // passed on as nullopt.
    const PinIncidentResponse response = co_await run;
    co_return response.incidentId;
}

QCoro::Task<void> CLIIncidentRepository::pinIncident(QString incidentId, RunControl control)
{
    OutsideIdentifier::require(m_log, QStringLiteral("incident id"), incidentId);
    const QStringList args{incidentId};
    QCoro::Task<PinIncidentResponse> run = GoCommandRunner::run<PinIncidentResponse>(kPinIncident, args, std::move(control));
    // The decoded response is dropped, but awaiting it still matters: a failed run or undecodable
    // output throws here, so the line below is logged on success only.
    co_await run;
    m_log.debug(QStringLiteral("Now pinning incident ") + incidentId);
}

QCoro::Task<void> CLIIncidentRepository::unpinIncident(RunControl control)
{
    // The flag takes the place of the incident id, so there is no identifier to check.
    const QStringList args{QStringLiteral("--unset")};
    QCoro::Task<PinIncidentResponse> run = GoCommandRunner::run<PinIncidentResponse>(kPinIncident, args, std::move(control));
    co_await run;
    m_log.debug(QStringLiteral("Unpinned incident"));
}

} // namespace quellix
