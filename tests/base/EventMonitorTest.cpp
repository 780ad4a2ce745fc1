#include "base/EventMonitor.h"
#include "base/EventMonitors.h"
#include "support/PlatformDoubles.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;
using platform::PointerEvent;
using platform::PointerEventType;

namespace {
PointerEvent event(PointerEventType type, QPoint at = {})
{
    PointerEvent e;
    e.type = type;
    e.globalPosition = at;
    return e;
}
} // namespace

TEST(EventMonitorTest, SeesGlobalAndLocalEventsOfItsMaskUntilStoppedOrGone)
{
    test::FakePointerSource source;
    QList<QPoint> seen;
    auto monitor = std::make_unique<EventMonitor>(PointerEventType::leftMouseDown,
                                                  [&](const PointerEvent &e) { seen.append(e.globalPosition); });
    source.fireGlobal(event(PointerEventType::leftMouseDown, {1, 1}));
    EXPECT_TRUE(seen.isEmpty()); // nothing before start()

    monitor->start();
    monitor->start(); // a second start replaces, never doubles
    EXPECT_EQ(source.monitorCount(), 2);
    source.fireGlobal(event(PointerEventType::leftMouseDown, {2, 2}));
    source.fireLocal(event(PointerEventType::leftMouseDown, {3, 3}));
    source.fireGlobal(event(PointerEventType::rightMouseDown, {4, 4}));
    EXPECT_EQ(seen, (QList<QPoint>{{2, 2}, {3, 3}}));

    monitor->stop();
    EXPECT_EQ(source.monitorCount(), 0);
    source.fireGlobal(event(PointerEventType::leftMouseDown, {5, 5}));

    monitor->start();
    monitor.reset(); // releasing stops it
    EXPECT_EQ(source.monitorCount(), 0);
    source.fireLocal(event(PointerEventType::leftMouseDown, {6, 6}));
    EXPECT_EQ(seen.size(), 2);
}

TEST(EventMonitorTest, AHandlerMayStopItsOwnMonitor)
{
    test::FakePointerSource source;
    int calls = 0;
    std::unique_ptr<EventMonitor> monitor;
    monitor = std::make_unique<EventMonitor>(PointerEventType::leftMouseDown, [&](const PointerEvent &) {
        ++calls;
        monitor->stop(); // as the menu-bar panel does when a click outside closes it
    });
    monitor->start();
    source.fireGlobal(event(PointerEventType::leftMouseDown));
    source.fireGlobal(event(PointerEventType::leftMouseDown));
    EXPECT_EQ(calls, 1);
}

// The shared monitors live for the whole process while pointer sources come and go (a test's
// stand-in replaces the desktop's): a monitor whose source was replaced forgets its tokens
// instead of removing them from a source that may be gone, and starts afresh on the new one.
TEST(EventMonitorTest, ASourceReplacedSinceStartIsLeftAlone)
{
    const auto first = std::make_unique<test::FakePointerSource>();
    int calls = 0;
    EventMonitor monitor(PointerEventType::leftMouseDown, [&](const PointerEvent &) { ++calls; });
    monitor.start();
    ASSERT_EQ(first->monitorCount(), 2);

    test::FakePointerSource second; // the current source from now on
    monitor.stop();
    EXPECT_EQ(first->monitorCount(), 2) << "a replaced source was called";
    monitor.start();
    EXPECT_EQ(first->monitorCount(), 2);
    EXPECT_EQ(second.monitorCount(), 2);
    second.fireLocal(event(PointerEventType::leftMouseDown));
    EXPECT_EQ(calls, 1);
    monitor.stop();
    EXPECT_EQ(second.monitorCount(), 0);
}

TEST(EventMonitorsTest, PublishesMouseDownsAndPollsThePointerOnlyWhileSomeoneListens)
{
    test::FakePointerSource source;
    EventMonitors monitors;
    QSignalSpy downs(&monitors, &EventMonitors::mouseDown);

    monitors.start();
    EXPECT_EQ(source.monitorCount(PointerEventType::leftMouseDown), 2);
    EXPECT_EQ(source.monitorCount(PointerEventType::mouseMoved), 0);
    source.fireGlobal(event(PointerEventType::leftMouseDown, {10, 20}));
    source.fireLocal(event(PointerEventType::leftMouseDown, {30, 40}));
    ASSERT_EQ(downs.size(), 2);
    EXPECT_EQ(downs[0][0].value<PointerEvent>().globalPosition, QPoint(10, 20));

    QList<QPoint> locations;
    {
        QObject listener;
        QObject::connect(&monitors, &EventMonitors::mouseLocation, &listener, [&](QPoint p) { locations.append(p); });
        EXPECT_TRUE(monitors.isMouseMoveMonitorRunning());
        EXPECT_EQ(source.monitorCount(PointerEventType::mouseMoved), 2);
        // The pointer's current position is sent, not the event's own location.
        source.cursor = QPoint(7, 8);
        source.fireGlobal(event(PointerEventType::mouseMoved, {1, 1}));
        source.fireLocal(event(PointerEventType::mouseMoved, {1, 1}));
    }
    EXPECT_EQ(locations, (QList<QPoint>{{7, 8}, {7, 8}}));
    QCoreApplication::processEvents();
    // The listener is gone: nothing polls the pointer any more.
    EXPECT_FALSE(monitors.isMouseMoveMonitorRunning());
    EXPECT_EQ(source.monitorCount(PointerEventType::mouseMoved), 0);

    monitors.start(); // replaces the earlier monitors
    EXPECT_EQ(source.monitorCount(), 2);
    monitors.stop();
    EXPECT_EQ(source.monitorCount(), 0);

    // A subscription made before start() takes effect at start().
    auto connection = QObject::connect(&monitors, &EventMonitors::mouseLocation, [](QPoint) {});
    EXPECT_EQ(source.monitorCount(), 0);
    monitors.start();
    EXPECT_EQ(source.monitorCount(PointerEventType::mouseMoved), 2);
    QObject::disconnect(connection);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.monitorCount(PointerEventType::mouseMoved), 0);
}
