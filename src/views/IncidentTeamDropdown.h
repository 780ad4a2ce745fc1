#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"
#include "views/TeamFilterChoices.h"

#include <QScrollArea>
#include <functional>

namespace quellix {

// The filter's choices: "Active incidents" (Participating, Leading, All) and the user's
// "Teams", 208 pt wide and at most `maxHeight` high (then scrolling). Picking an enabled item
// calls `onSelect` with its filter; the disabled "Loading…" row does nothing.
class IncidentTeamDropdown final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kWidth = 208;
    static constexpr int kDefaultMaxHeight = 272;

    IncidentTeamDropdown(bool useNativeStyle, QWidget *parent = nullptr);

    void setContent(const IncidentTeamFilter &filter, const QList<Team> &teams,
                    const std::optional<QString> &currentUserID, bool isLoadingTeams,
                    const std::optional<QString> &leadRoleID, int maxHeight = kDefaultMaxHeight);
    const QList<TeamFilterChoices::Section> &sections() const { return m_sections; }

    std::function<void(const IncidentTeamFilter &)> onSelect;

    // Where an item is drawn, in the dropdown's content; for tests and hosts.
    QRect itemRect(const QString &sectionId, const QString &itemId) const;
    QWidget *content() const { return widget(); }

    void activateAt(const QPoint &contentPos);

private:
    friend class TeamDropdownContent;
    bool m_native;
    QList<TeamFilterChoices::Section> m_sections;
    int m_hoveredIndex = -1;
};

} // namespace quellix
