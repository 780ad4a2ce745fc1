#pragma once

#include "core/IncidentTeamFilter.h"
#include "model/Team.h"

#include <QAbstractButton>
#include <functional>

namespace quellix {

// The filter trigger at the start of the list's filter row: the active filter's name (at most
// 172 pt wide, then elided) and a chevron, highlighted for a team filter. A click only flips
// the bound open flag; the host shows the dropdown.
class SelectedTeamFilter final : public QAbstractButton {
    Q_OBJECT

public:
    SelectedTeamFilter(bool useNativeStyle, QWidget *parent = nullptr);

    void setFilter(const IncidentTeamFilter &filter, const QList<Team> &teams);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    QString label() const { return m_label; }
    bool isHighlighted() const { return m_highlighted; }

    // The two-way binding's write side.
    std::function<void(bool)> onOpenChanged;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    bool m_native;
    QString m_label;
    bool m_highlighted = false;
    bool m_open = false;
    bool m_hovered = false;
};

} // namespace quellix
