/*
 * Turns the active filter, the known teams and the user's ids into plain values for the trigger
 * and its dropdown. The functions keep no state, so the caller asks again whenever one of those
 * inputs changes. An item is marked selected by comparing the active filter with the filter the
 * item would pick.
 */
#include "views/TeamFilterChoices.h"

namespace quellix::TeamFilterChoices {

QString triggerLabel(const IncidentTeamFilter &filter, const QList<Team> &teams)
{
    // std::visit needs an overload for each alternative of the filter, so a new kind of filter
    // without a label here fails to compile.
    struct Label {
        const QList<Team> &teams;
        QString operator()(const IncidentTeamFilter::Team &team) const
        {
            for (const Team &candidate : teams)
                if (candidate.id == team.id)
                    return candidate.name;
            return QStringLiteral("Team");
        }
        QString operator()(const IncidentTeamFilter::Participant &) const { return QStringLiteral("Participating"); }
        QString operator()(const IncidentTeamFilter::Lead &) const { return QStringLiteral("Leading"); }
        QString operator()(const IncidentTeamFilter::None &) const { return QStringLiteral("All"); }
    };
    return std::visit(Label{teams}, filter.value());
}

bool triggerHighlighted(const IncidentTeamFilter &filter)
{
    return std::holds_alternative<IncidentTeamFilter::Team>(filter.value());
}

QList<Section> dropdownSections(const IncidentTeamFilter &filter, const QList<Team> &teams,
                                const std::optional<QString> &currentUserID, bool isLoadingTeams,
                                const std::optional<QString> &leadRoleID)
{
    Section primary{QStringLiteral("primary"), QStringLiteral("Active incidents"), {}};
    // Both personal choices need the user's id, and "Leading" also the role's. Without a user only
    // "All" is offered, even when the lead role is known.
    if (currentUserID) {
        const auto participating = IncidentTeamFilter::participant(*currentUserID);
        primary.items.append({QStringLiteral("participating"), QStringLiteral("Participating"),
                              filter == participating, true, participating});
        if (leadRoleID) {
            const auto leading = IncidentTeamFilter::lead(*leadRoleID, *currentUserID);
            primary.items.append(
                {QStringLiteral("leading"), QStringLiteral("Leading"), filter == leading, true, leading});
        }
    }
    primary.items.append({QStringLiteral("all"), QStringLiteral("All"), filter == IncidentTeamFilter::none(), true,
                          IncidentTeamFilter::none()});

    // The list takes a copy, so the primary section must be complete by now.
    QList<Section> sections{primary};
    Section teamSection{QStringLiteral("teams"), QStringLiteral("Teams"), {}};
    // Known teams win over the loading flag: during a reload they stay pickable and no loading row
    // appears.
    if (!teams.isEmpty()) {
        for (const Team &team : teams) {
            const auto pick = IncidentTeamFilter::team(team.id);
            teamSection.items.append({team.id, team.name, filter == pick, true, pick});
        }
        sections.append(teamSection);
    } else if (isLoadingTeams) {
        teamSection.items.append({QStringLiteral("loading"), QStringLiteral("Loading\u2026"), false, false, std::nullopt});
        sections.append(teamSection);
    }
    return sections;
}

} // namespace quellix::TeamFilterChoices
