/*
 * Holds the small decisions behind the incident list: header text, which main screen shows and
 * which message follows the sections. The functions keep no state and work from their arguments
 * alone. The result of hasStatusSections has a matching input in both mainArea and
 * trailingMessage, while selectedTeamName and noMatchesQuery return optionals of the kind
 * trailingMessage passes on to the empty message.
 */
#include "views/IncidentListSections.h"

namespace quellix::IncidentListSections {

bool hasStatusSections(const QList<IncidentSectionData> &sections)
{
    return std::any_of(sections.cbegin(), sections.cend(), [](const auto &s) { return !s.isPinnedSection; });
}

QString headerText(const IncidentSectionData &section)
{
    // An unknown total leaves the bare title; a known total of 0 still shows a count.
    if (!section.totalCount)
        return section.title;
    const qint64 loaded = section.loadedCount;
    // The loaded part is dropped only when everything is loaded and the total is a single digit: 3
    // of 3 shows "3", 3 of 5 shows "3/5", and 12 of 12 shows "12/12".
    const qint64 total = *section.totalCount;
    // The title is the service's text: joined, never used as or fed into a format string.
    if (loaded != total || total > 9)
        return section.title + QStringLiteral("  ") + QString::number(loaded) + QLatin1Char('/')
             + QString::number(total);
    return section.title + QStringLiteral("  ") + QString::number(total);
}

std::optional<QString> selectedTeamName(const IncidentTeamFilter &filter, const QList<Team> &teams)
{
    const auto teamId = filter.teamID();
    if (!teamId)
        return std::nullopt;
    for (const Team &team : teams)
        if (team.id == *teamId)
            return team.name;
    // A filter naming a team that is not in the list ends here, with the same result as no team
    // filter.
    return std::nullopt;
}

std::optional<QString> noMatchesQuery(const QString &searchQuery)
{
    QString trimmed = searchQuery.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

MainArea mainArea(const MainAreaInputs &inputs)
{
    // An error wins even when there are incidents to show. Loading and empty appear only with
    // neither a pinned incident nor a status section, so a later fetch does not replace visible
    // content.
    if (inputs.hasIncidentsError)
        return MainArea::error;
    if (!inputs.hasPinnedIncident && !inputs.hasStatusSections)
        return inputs.isLoadingIncidents ? MainArea::loading : MainArea::empty;
    return MainArea::content;
}

std::optional<IncidentListTrailingMessage> trailingMessage(bool hasStatusSections, bool pinnedMatchesResults,
                                                           bool isLoadingIncidents, const IncidentTeamFilter &filter,
                                                           const std::optional<QString> &teamName,
                                                           const std::optional<QString> &query,
                                                           std::function<void()> onViewAll)
{
    // Checked before loading, so a fetch adds no message while status sections show.
    if (hasStatusSections || pinnedMatchesResults)
        return std::nullopt;
    if (isLoadingIncidents)
        return IncidentListTrailingMessage::loading();
    return IncidentListTrailingMessage::empty(filter, teamName, query, std::move(onViewAll));
}

} // namespace quellix::IncidentListSections
