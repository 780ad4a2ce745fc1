#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"

#include <QWidget>
#include <functional>

namespace quellix {

class DropdownButton;

// The filter trigger at the start of the list's filter row: the design system's dropdown
// button naming the active filter ("Team" for a team not yet known), highlighted for a team
// filter. A click only flips the bound open flag; the host shows the dropdown.
class SelectedTeamFilter final : public QWidget {
    Q_OBJECT

public:
    explicit SelectedTeamFilter(QWidget *parent = nullptr);

    void setFilter(const IncidentTeamFilter &filter, const QList<Team> &teams);
    void setOpen(bool open);
    bool isOpen() const;
    QString label() const;
    bool isHighlighted() const { return m_highlighted; }
    // The trigger itself (it reports its frame for the host's dropdown).
    DropdownButton *button() const { return m_button; }

    // The two-way binding's write side.
    std::function<void(bool)> onOpenChanged;

private:
    DropdownButton *m_button;
    bool m_highlighted = false;
};

} // namespace quellix
