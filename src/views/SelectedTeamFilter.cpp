/*
 * Wraps the design system's dropdown button as the filter trigger. setFilter() gets the label and
 * highlight from TeamFilterChoices, and the button's open changes are passed on to onOpenChanged.
 * The open flag lives in the button alone.
 */
#include "views/SelectedTeamFilter.h"

#include "design/Dropdown.h"
#include "views/TeamFilterChoices.h"

#include <QHBoxLayout>

namespace quellix {

SelectedTeamFilter::SelectedTeamFilter(QWidget *parent)
    : QWidget(parent), m_button(new DropdownButton(QStringLiteral("All"), false, 172, 12, FontWeight::medium, this))
{
    setObjectName(QStringLiteral("incident-filter-trigger"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &DropdownButton::isOpenChanged, this, [this](bool open) {
        if (onOpenChanged)
            onOpenChanged(open);
    });
}

void SelectedTeamFilter::setFilter(const IncidentTeamFilter &filter, const QList<Team> &teams)
{
    const QString label = TeamFilterChoices::triggerLabel(filter, teams);
    m_highlighted = TeamFilterChoices::triggerHighlighted(filter);
    if (label != m_button->label())
        m_button->setLabel(label);
    m_button->setHighlighted(m_highlighted);
    setAccessibleName(label);
}

void SelectedTeamFilter::setOpen(bool open)
{
    // Does nothing when the state already matches, so a host that writes back the value it just
    // got from onOpenChanged doesn't start another round.
    if (open != m_button->isOpen())
        m_button->setOpen(open);
}

bool SelectedTeamFilter::isOpen() const
{
    return m_button->isOpen();
}

QString SelectedTeamFilter::label() const
{
    return m_button->label();
}

} // namespace quellix
