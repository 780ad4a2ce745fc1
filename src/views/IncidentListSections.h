#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"
#include "views/IncidentListTrailingMessage.h"
#include "views/IncidentSectionData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

namespace quellix {

// What the incident list derives from the store, as plain functions so that every rule can be
// checked without a widget. `StatusMap` is the store's map from status id to its loaded pages
// (a value with `status`, `incidents`, `hasMore`, `isLoadingMore` and `totalCount`).
namespace IncidentListSections {

inline const QString pinnedSectionId = QStringLiteral("pinned");

// The operations a status section hands its header and its "Load more" row.
struct Actions {
    std::function<void(const QString &statusId)> toggle;
    std::function<QCoro::Task<>(const QString &statusId)> loadMore;
};

// "Pinned" first (when something is pinned), then one section per displayed status in display
// order, leaving out the pinned incident, dropping a status with neither rows nor more pages,
// and correcting the status's total for the pinned incident.
template <typename StatusMap>
QList<IncidentSectionData> build(const std::optional<Incident> &pinned, const QStringList &displayedStatusIds,
                                 const StatusMap &statusStates, const QSet<QString> &collapsedStatusIds,
                                 const Actions &actions)
{
    QList<IncidentSectionData> sections;
    sections.reserve(displayedStatusIds.size() + 1);
    if (pinned) {
        IncidentSectionData section;
        section.id = pinnedSectionId;
        section.title = QStringLiteral("Pinned");
        section.incidents = {*pinned};
        section.isPinnedSection = true;
        section.loadedCount = 1;
        sections.append(std::move(section));
    }
    const QString *pinnedId = pinned ? &pinned->id : nullptr;
    const QString *pinnedStatusId = pinned ? &pinned->incidentStatus.id : nullptr;
    for (const QString &statusId : displayedStatusIds) {
        const auto entry = statusStates.constFind(statusId);
        if (entry == statusStates.cend())
            continue;
        const auto &state = entry.value();
        QList<Incident> rows;
        if (pinnedId && std::any_of(state.incidents.cbegin(), state.incidents.cend(),
                                    [&](const Incident &i) { return i.id == *pinnedId; })) {
            rows.reserve(state.incidents.size());
            for (const Incident &incident : state.incidents)
                if (incident.id != *pinnedId)
                    rows.append(incident);
        } else {
            rows = state.incidents;  // shared, not copied
        }
        if (rows.isEmpty() && !state.hasMore)
            continue;
        IncidentSectionData section;
        section.id = statusId;
        section.title = state.status.name;
        section.loadedCount = int(rows.size());
        if (state.totalCount) {
            const qint64 total = (pinnedStatusId && *pinnedStatusId == statusId) ? *state.totalCount - 1
                                                                                 : *state.totalCount;
            section.totalCount = std::max<qint64>(rows.size(), total);
        }
        section.incidents = std::move(rows);
        section.hasMore = state.hasMore;
        section.isLoadingMore = state.isLoadingMore;
        section.isCollapsed = collapsedStatusIds.contains(statusId);
        if (actions.toggle)
            section.onToggle = [toggle = actions.toggle, statusId] { toggle(statusId); };
        if (actions.loadMore)
            section.onLoadMore = [loadMore = actions.loadMore, statusId] { return loadMore(statusId); };
        sections.append(std::move(section));
    }
    return sections;
}

// Some entry of the map (displayed or not) holds the pinned incident.
template <typename StatusMap>
bool pinnedMatchesResults(const std::optional<Incident> &pinned, const StatusMap &statusStates)
{
    if (!pinned)
        return false;
    for (auto it = statusStates.cbegin(); it != statusStates.cend(); ++it)
        for (const Incident &incident : it.value().incidents)
            if (incident.id == pinned->id)
                return true;
    return false;
}

// At least one section that is not the pinned one.
bool hasStatusSections(const QList<IncidentSectionData> &sections);

// The header's text: the title, then two spaces and "loaded/total" or just the total.
QString headerText(const IncidentSectionData &section);

// The name of the first team whose id the team filter names; absent otherwise.
std::optional<QString> selectedTeamName(const IncidentTeamFilter &filter, const QList<Team> &teams);

// The trimmed search text while a search is active.
std::optional<QString> noMatchesQuery(const QString &searchQuery);

// Which of its four screens the list shows.
enum class MainArea { error, loading, empty, content };

struct MainAreaInputs {
    bool hasIncidentsError = false;
    bool hasPinnedIncident = false;
    bool hasStatusSections = false;
    bool isLoadingIncidents = false;
};
MainArea mainArea(const MainAreaInputs &inputs);

// The message below the sections: none when the pinned incident is among the results or when a
// status section shows, "loading" while a fetch runs, else the empty-state message.
std::optional<IncidentListTrailingMessage> trailingMessage(bool hasStatusSections, bool pinnedMatchesResults,
                                                           bool isLoadingIncidents, const IncidentTeamFilter &filter,
                                                           const std::optional<QString> &teamName,
                                                           const std::optional<QString> &query,
                                                           std::function<void()> onViewAll);

inline const QString errorTitle = QStringLiteral("We couldn't load the incident list");
inline const QString errorMessage = QStringLiteral("Check your connection and try again");

} // namespace IncidentListSections

} // namespace quellix
