/*
 * Drives a WindowPhaseController through expanding, expanded, collapsing and collapsed, and checks
 * the phases it publishes, the frames it sets and the calls its observer gets. Time moves only
 * when a test advances the manual timer source, so transition lengths are checked to the
 * millisecond without real waiting. The fixture wires the controller to recording fakes: requests
 * go in through the controller, frames come out in the fake window, and size changes arrive
 * through a Qt signal. Work posted to the event loop needs a settle() before its result is
 * checked.
 */
#include "island/NotchGeometry.h"
#include "island/WindowPhaseController.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;
using platform::ScreenInfo;

namespace {

// Keeps the latest frame and also the full history with each animate flag, so a test can tell a
// jump from an animated move and can prove that no move happened.
class FakeWindow : public QObject, public WindowFrameTarget {
public:
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame, bool animate) override
    {
        m_frame = frame;
        frames.append({frame, animate});
    }
    QRectF m_frame;
    QList<std::pair<QRectF, bool>> frames;
};

class FakeSizes : public QObject, public WindowSizeProvider {
    Q_OBJECT
public:
    QSizeF effectiveCollapsedSize() const override { return collapsed; }
    QSizeF effectiveExpandedSize() const override { return expanded; }
    QMetaObject::Connection connectSizeDidChange(QObject *context, std::function<void()> handler) override
    {
        // The context object bounds the connection: Qt drops the handler when that object is
        // destroyed.
        return connect(this, &FakeSizes::changed, context, std::move(handler));
    }
    void screenDidChange(const ScreenInfo &screen) override { screensSeen.append(screen.name); }
    void setExpanded(QSizeF size)
    {
        // The new size must be stored before the signal goes out, because a directly connected
        // handler may read it back at once.
        expanded = size;
        emit changed();
    }
    // Assigning this field directly emits nothing; a test that changes it must raise changed()
    // itself.
    QSizeF collapsed{224, 24};
    QSizeF expanded{562, 376};
    QStringList screensSeen;
signals:
    void changed();
};

class Observer : public QObject, public WindowPhaseObserver {
public:
    void windowDidCollapse() override { calls.append(QStringLiteral("collapse")); }
    void windowDidBecomeInteractive() override { calls.append(QStringLiteral("interactive")); }
    QStringList calls;
};

struct WindowPhaseMachine : ::testing::Test {
    // Declared before machine because members are initialized in declaration order and machine is
    // built from this pointer.
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    WindowPhaseController machine{timers};
    FakeWindow window;
    FakeSizes sizes;
    Observer observer;
    ScreenInfo screen;

    void SetUp() override
    {
        screen.name = QStringLiteral("DP-1");
        screen.geometry = QRect(0, 0, 1000, 800);
        screen.availableGeometry = QRect(0, 24, 1000, 776); // a 24-point top panel
        machine.setObserver(&observer, &observer);
        // The lambda reads the fixture's screen at call time, so a test can edit that member and
        // the controller sees the new values on its next query.
        machine.configure(&window, &window, &sizes, &sizes, [this] { return std::optional<ScreenInfo>(screen); });
    }
    void settle() { QCoreApplication::processEvents(); }
    // The frame is centred on x = 500, the middle of the 1000-wide screen: 562 + 10 = 572 wide, so
    // it starts at 500 - 286 = 214, and it is 24 + 376 + 5 = 405 high.
    QRectF expandedFrame() const { return QRectF(500 - 286, 0, 572, 24 + 376 + 5); }
    // Same rule for the collapsed size: 224 + 10 = 234 wide, starting at 383, and 24 + 5 = 29
    // high.
    QRectF collapsedFrame() const { return QRectF(500 - 117, 0, 234, 29); }
};

} // namespace

TEST_F(WindowPhaseMachine, OpenAndCloseSetTheFrameBeforeThePhaseAndCompleteByTimer)
{
    QList<WindowPhase> seen;
    QObject::connect(&machine, &WindowPhaseController::phaseChanged, [&](WindowPhase p) {
        seen.append(p);
        // The frame for the new phase is already in place when the phase is published.
        EXPECT_EQ(window.m_frame, WindowPhases::needsExpandedFrame(p) ? expandedFrame() : collapsedFrame());
    });
    machine.requestExpand();
    EXPECT_EQ(machine.phase(), WindowPhase::expanding);
    ASSERT_FALSE(window.frames.isEmpty());
    EXPECT_EQ(window.frames.first(), std::make_pair(expandedFrame(), false));
    // Stopping at 469 ms and then adding one pins the expansion to exactly 470 ms.
    timers->advance(469ms);
    EXPECT_EQ(machine.phase(), WindowPhase::expanding);
    timers->advance(1ms);
    EXPECT_EQ(machine.phase(), WindowPhase::expanded);
    machine.requestCollapse();
    timers->advance(500ms);
    EXPECT_EQ(machine.phase(), WindowPhase::collapsed);
    settle();
    EXPECT_EQ(window.m_frame, collapsedFrame());
    EXPECT_EQ(seen, (QList<WindowPhase>{WindowPhase::expanding, WindowPhase::expanded, WindowPhase::collapsing,
                                        WindowPhase::collapsed}));
    EXPECT_EQ(observer.calls, (QStringList{QStringLiteral("interactive"), QStringLiteral("collapse")}));
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(WindowPhaseMachine, IntentsDuringTransitions)
{
    // A collapse asked for while expanding runs after the expansion, through expanded.
    machine.requestExpand();
    machine.requestCollapse();
    EXPECT_TRUE(machine.pendingCollapseAfterExpand());
    // One advance covers two steps: the expansion ends, which reports "interactive", and the held
    // collapse starts at once.
    timers->advance(470ms);
    EXPECT_EQ(machine.phase(), WindowPhase::collapsing);
    EXPECT_EQ(observer.calls, QStringList{QStringLiteral("interactive")});
    // Expanding during the collapse cancels its timer; the island never reports a collapse.
    machine.requestExpand();
    EXPECT_EQ(machine.phase(), WindowPhase::expanding);
    // 500 ms is enough for the new 470 ms expansion and also for the cancelled collapse timer,
    // which would have shown itself here had it still been running.
    timers->advance(500ms);
    EXPECT_EQ(machine.phase(), WindowPhase::expanded);
    EXPECT_FALSE(observer.calls.contains(QStringLiteral("collapse")));

    // Collapse then expand while expanding: the collapse is forgotten.
    machine.requestCollapse();
    timers->advance(500ms);
    machine.requestExpand();
    machine.requestCollapse();
    machine.requestExpand();
    EXPECT_FALSE(machine.pendingCollapseAfterExpand());
    timers->advance(470ms);
    EXPECT_EQ(machine.phase(), WindowPhase::expanded);

    // Intents that do nothing.
    machine.requestExpand();
    EXPECT_EQ(machine.phase(), WindowPhase::expanded);
    EXPECT_FALSE(machine.hasPendingAutoTransition());
    machine.requestCollapse();
    machine.requestCollapse();
    EXPECT_EQ(machine.phase(), WindowPhase::collapsing);
    timers->advance(500ms);
    machine.requestCollapse();
    EXPECT_EQ(machine.phase(), WindowPhase::collapsed);
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(WindowPhaseMachine, SizeChangesMoveTheWindowExceptWhileCollapsing)
{
    settle();
    window.frames.clear();
    // Collapsed: a new collapsed size (the pinned bar appearing) is placed, animated.
    sizes.collapsed = QSizeF(440, 24);
    // Sends the unchanged expanded size just to emit changed(), since the assignment above is
    // silent. The expected width is 440 + 10 = 450, centred at 500 - 225.
    sizes.setExpanded(sizes.expanded);
    settle();
    ASSERT_EQ(window.frames.size(), 1);
    EXPECT_EQ(window.frames.last(), std::make_pair(QRectF(500 - 225, 0, 450, 29), true));

    machine.requestExpand();
    timers->advance(470ms);
    settle();
    window.frames.clear();
    sizes.setExpanded(QSizeF(562, 200));
    settle();
    ASSERT_FALSE(window.frames.isEmpty());
    // The height follows the new size, 24 + 200 + 5 = 229, and unlike the collapsed case the move
    // is not animated.
    EXPECT_EQ(window.frames.last(), std::make_pair(QRectF(500 - 286, 0, 572, 229), false));

    machine.requestCollapse();
    settle();
    window.frames.clear();
    // No time has been advanced since the collapse request, so the controller is still collapsing
    // and the resize must leave the history empty.
    sizes.setExpanded(QSizeF(562, 100));
    settle();
    EXPECT_TRUE(window.frames.isEmpty());
}

TEST_F(WindowPhaseMachine, ScreenChangeTellsTheSizeProviderAndPlacesTheWindow)
{
    screen.name = QStringLiteral("HDMI-1");
    screen.geometry = QRect(1000, 0, 2000, 1000);
    screen.availableGeometry = screen.geometry;
    machine.handleScreenChange();
    EXPECT_EQ(sizes.screensSeen, QStringList{QStringLiteral("HDMI-1")});
    // The centre is now 1000 + 2000 / 2 = 2000. The height stays 29 although this screen reserves
    // no panel space, and no settle() is needed because the window is placed within the call.
    EXPECT_EQ(window.m_frame, QRectF(2000 - 117, 0, 234, 29));
}

// configure() and setObserver() are not called here, so the timer must carry the phase forward
// with no window, sizes, screen or observer.
TEST(WindowPhaseControllerTest, WithoutWindowOnlyThePhaseMoves)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    WindowPhaseController machine(timers);
    machine.requestExpand();
    timers->advance(470ms);
    EXPECT_EQ(machine.phase(), WindowPhase::expanded);
    // A controller gone before its timer fires leaves nothing behind.
    auto second = std::make_unique<WindowPhaseController>(timers);
    second->requestExpand();
    // Destroyed with its expansion timer still pending; the shared timer source lives on, and
    // advancing it past 470 ms must find nothing left to fire.
    second.reset();
    timers->advance(1s);
    EXPECT_EQ(timers->pendingCount(), 0);
}

#include "WindowPhaseControllerTest.moc"
