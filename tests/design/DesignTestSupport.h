#pragma once

#include "design/CursorStack.h"
#include "design/Typography.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace quellix::test {

// Counts pushes and pops instead of changing the real cursor.
class CountingCursorStack final : public CursorStack {
public:
    CountingCursorStack() { CursorStack::setInstance(this); }
    ~CountingCursorStack() override { CursorStack::setInstance(nullptr); }
    void push(Qt::CursorShape) override { ++pushes; }
    void pop() override { ++pops; }
    int depth() const { return pushes - pops; }
    int pushes = 0;
    int pops = 0;
};

inline void hoverEnter(QWidget *w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

inline void hoverLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A press and release at `pos` (widget coordinates) with the left button.
inline void click(QWidget *w, QPointF pos)
{
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void click(QWidget *w)
{
    click(w, QRectF(w->rect()).center());
}

// Fonts are registered once per test process, as the app does at start.
class DesignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Fonts::registerFonts(); }
};

} // namespace quellix::test
