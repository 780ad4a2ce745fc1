#pragma once

#include <QCursor>

namespace quellix {

// The pointing-hand cursor of the controls that show one. Every push is matched by exactly
// one pop. The default stack is Qt's override-cursor stack; tests install a counting one.
class CursorStack {
public:
    virtual ~CursorStack() = default;
    virtual void push(Qt::CursorShape shape) = 0;
    virtual void pop() = 0;

    static CursorStack &instance();
    // nullptr restores the default.
    static void setInstance(CursorStack *replacement);
};

// Keeps a control's one push balanced: push on enter, pop on leave, pop on hide or destruction
// when still pushed.
class CursorPush {
public:
    ~CursorPush() { release(); }
    void acquire(Qt::CursorShape shape = Qt::PointingHandCursor)
    {
        if (!m_pushed) {
            CursorStack::instance().push(shape);
            m_pushed = true;
        }
    }
    void release()
    {
        if (m_pushed) {
            m_pushed = false;
            CursorStack::instance().pop();
        }
    }
    bool isPushed() const { return m_pushed; }

private:
    bool m_pushed = false;
};

} // namespace quellix
