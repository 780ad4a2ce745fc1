#pragma once

#include "design/CursorStack.h"

#include <QAbstractButton>

namespace quellix {

// A custom-drawn button that keeps its own hover flag and shows the pointing hand while the
// pointer is over it. The hand is given back when the pointer leaves and when the button is
// hidden or destroyed under the pointer. Repaints when the flag changes.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    bool isHovered() const { return m_hovered; }

protected:
    explicit HoverButton(QWidget *parent = nullptr);
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    CursorPush m_cursor;
};

} // namespace quellix
