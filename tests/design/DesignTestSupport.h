#pragma once

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"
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

// Records analytics events sent through the logging facade for its lifetime.
class RecordingAnalytics final : public AnalyticsSink {
public:
    // The facade sends every event as one envelope; its "event_name" is the event.
    void track(const QString &, const QVariantMap &properties) override
    {
        tracked.append({properties.value(QStringLiteral("event_name")).toString(), properties});
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    QStringList events() const
    {
        QStringList names;
        for (const auto &e : tracked)
            names << e.first;
        return names;
    }
    QList<std::pair<QString, QVariantMap>> tracked;
};

class ScopedAnalytics {
public:
    ScopedAnalytics() : sink(std::make_shared<RecordingAnalytics>()) { quellix::testing::installLoggerSinks(sink, nullptr); }
    ~ScopedAnalytics() { quellix::testing::installLoggerSinks(nullptr, nullptr); }
    RecordingAnalytics *operator->() const { return sink.get(); }
    std::shared_ptr<RecordingAnalytics> sink;
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Fonts are registered once per test process, as the app does at start.
class DesignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Fonts::registerFonts(); }
};

} // namespace quellix::test
