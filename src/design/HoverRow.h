#pragma once

#include "design/CursorStack.h"

#include <QEnterEvent>
#include <QHideEvent>

namespace quellix {

// A custom-drawn row or button that knows whether the pointer is over it: the pointing hand is pushed
// while it is, popped when the pointer leaves, the row hides or goes away, and the row repaints
// (its hover veil) on each change.
template <typename Base>
class HoverRow : public Base {
public:
    using Base::Base;
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        setHovered(true);
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        setHovered(false);
        Base::leaveEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        setHovered(false);
        Base::hideEvent(event);
    }

private:
    void setHovered(bool hovered)
    {
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        if (hovered)
            m_cursor.acquire();
        else
            m_cursor.release();
        this->update();
    }

    bool m_hovered = false;
    CursorPush m_cursor;
};

} // namespace quellix
