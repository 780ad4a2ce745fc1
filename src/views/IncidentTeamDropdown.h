#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"
#include "views/TeamFilterChoices.h"

#include <QWidget>
#include <functional>

namespace quellix {

class DropdownMenu;

// The filter's choices in the design system's dropdown menu (208 pt wide, at most `maxHeight`
// high): "Active incidents" (Participating, Leading, All) and the user's "Teams". Picking an
// enabled item calls `onSelect` with its filter; the disabled "Loading…" row does nothing.
class IncidentTeamDropdown final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 208;
    static constexpr int kDefaultMaxHeight = 272;

    explicit IncidentTeamDropdown(QWidget *parent = nullptr);

    void setContent(const IncidentTeamFilter &filter, const QList<Team> &teams,
                    const std::optional<QString> &currentUserID, bool isLoadingTeams,
                    const std::optional<QString> &leadRoleID, int maxHeight = kDefaultMaxHeight);
    const QList<TeamFilterChoices::Section> &choices() const { return m_choices; }
    DropdownMenu *menu() const { return m_menu; }

    std::function<void(const IncidentTeamFilter &)> onSelect;

private:
    QList<TeamFilterChoices::Section> m_choices;
    DropdownMenu *m_menu = nullptr;
    int m_maxHeight = kDefaultMaxHeight;
};

} // namespace quellix
