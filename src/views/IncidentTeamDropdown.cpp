/*
 * Turns the team filter's choices into sections of a DropdownMenu and passes a picked filter to
 * onSelect. setContent() is the single entry for data: it keeps the computed choices for
 * choices(), maps them to menu rows, then updates the existing menu or builds one. Until its first
 * call there is no menu.
 */
#include "views/IncidentTeamDropdown.h"

#include "design/Dropdown.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quellix {

IncidentTeamDropdown::IncidentTeamDropdown(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("incident-team-dropdown"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void IncidentTeamDropdown::setContent(const IncidentTeamFilter &filter, const QList<Team> &teams,
                                      const std::optional<QString> &currentUserID, bool isLoadingTeams,
                                      const std::optional<QString> &leadRoleID, int maxHeight)
{
    m_choices = TeamFilterChoices::dropdownSections(filter, teams, currentUserID, isLoadingTeams, leadRoleID);
    QList<DropdownSection> sections;
    QPointer<IncidentTeamDropdown> self(this);
    for (const auto &choice : std::as_const(m_choices)) {
        DropdownSection section{choice.id, choice.header, {}};
        for (const auto &item : choice.items) {
            DropdownMenuItem row;
            row.id = item.id;
            row.title = item.title;
            row.isSelected = item.isSelected;
            row.isEnabled = item.isEnabled;
            // An item without a pick keeps an empty action.
            if (item.pick) {
                // onSelect is looked up when the row is picked, so it may be assigned after
                // setContent(); the guarded pointer makes a late call harmless once this widget is
                // gone.
                row.action = [self, pick = *item.pick] {
                    if (self && self->onSelect)
                        self->onSelect(pick);
                };
            }
            section.items.append(std::move(row));
        }
        sections.append(std::move(section));
    }
    // The height limit goes in through the menu's constructor, so a new limit means a new menu,
    // and pointers obtained from menu() do not survive that. With the same limit the sections are
    // replaced in place.
    if (!m_menu || maxHeight != m_maxHeight) {
        delete m_menu;
        m_maxHeight = maxHeight;
        m_menu = new DropdownMenu(sections, kWidth, maxHeight, this);
        layout()->addWidget(m_menu);
    } else {
        m_menu->setSections(sections);
    }
    updateGeometry();
}

} // namespace quellix
