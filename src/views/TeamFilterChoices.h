#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// The incident list's filter control as data: what the trigger reads and which choices the
// dropdown offers. The widgets turn a choice's `pick` into the host's onSelect call.
namespace TeamFilterChoices {

// The trigger's text: the team's name ("Team" when unknown), "Participating", "Leading" or "All".
QString triggerLabel(const IncidentTeamFilter &filter, const QList<Team> &teams);
// A team filter highlights the trigger, known team or not.
bool triggerHighlighted(const IncidentTeamFilter &filter);

struct Item {
    QString id;
    QString title;
    bool isSelected = false;
    bool isEnabled = true;
    std::optional<IncidentTeamFilter> pick;  // what choosing the item selects; none does nothing

    bool operator==(const Item &) const = default;
};

struct Section {
    QString id;
    QString header;
    QList<Item> items;

    bool operator==(const Section &) const = default;
};

// "Active incidents" (Participating and Leading when the user and lead role are known, then
// All), then "Teams": the teams, a disabled "Loading…" row while they load, or no section.
QList<Section> dropdownSections(const IncidentTeamFilter &filter, const QList<Team> &teams,
                                const std::optional<QString> &currentUserID, bool isLoadingTeams,
                                const std::optional<QString> &leadRoleID);

} // namespace TeamFilterChoices

} // namespace quellix
