/*
 * Checks a one-shot countdown that begins again on a second start, can be cancelled, and keeps
 * itself alive while running. Two tests move a ManualTimerSource by hand; the last uses system
 * timers and so has to run Qt's event loop itself.
 */
#include "core/AutoCollapseTimer.h"
#include "support/ManualTimerSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

TEST(AutoCollapseTimerTest, FiresOnceAfterItsDurationUnlessCancelledOrRestarted)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    int fired = 0;
    auto timer = AutoCollapseTimer::create(300, [&] { ++fired; }, timers);

    timer->start();
    timers->advance(299s);
    EXPECT_EQ(fired, 0);
    // 299 s have passed and 299 more follow, 598 in all, yet nothing fires because the restart
    // dropped the first countdown. One further second completes the 300.
    timer->start(); // restarts the countdown from now
    timers->advance(299s);
    EXPECT_EQ(fired, 0);
    timers->advance(1s);
    EXPECT_EQ(fired, 1);
    timers->advance(600s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isRunning());

    timer->start();
    timer->cancel();
    timers->advance(600s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST(AutoCollapseTimerTest, RunningCountdownOutlivesTheLastOutsideReference)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    int fired = 0;
    std::weak_ptr<AutoCollapseTimer> weak;
    {
        auto timer = AutoCollapseTimer::create(15, [&] { ++fired; }, timers);
        weak = timer;
        timer->start();
    }
    // The running countdown itself holds the timer; otherwise the callback would be lost with the
    // owner.
    EXPECT_FALSE(weak.expired());
    timers->advance(15s);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired()); // released once spent

    {
        auto idle = AutoCollapseTimer::create(15, [&] { ++fired; }, timers);
        weak = idle;
    }
    EXPECT_TRUE(weak.expired()); // a timer that never started goes away with its owner
}

TEST(AutoCollapseTimerTest, SystemTimersFireOnTheEventLoop)
{
    bool fired = false;
    auto timer = AutoCollapseTimer::create(0.02, [&] { fired = true; });
    timer->start();
    QElapsedTimer clock;
    clock.start();
    // The 2000 ms limit turns a timer that never fires into a failed check, not an endless loop.
    while (!fired && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(fired);

    bool cancelledFired = false;
    auto cancelled = AutoCollapseTimer::create(0.02, [&] { cancelledFired = true; });
    cancelled->start();
    cancelled->cancel();
    clock.restart();
    // 100 ms is five times the duration, enough for a countdown that survived cancel() to show
    // itself.
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(cancelledFired);
}
