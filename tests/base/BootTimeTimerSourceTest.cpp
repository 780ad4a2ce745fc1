#include "base/TimerSource.h"
#include "support/AwaitTask.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

TEST(BootTimeTimerSourceTest, FiresOnceAfterItsDelayUnlessCancelledOrDropped)
{
    enum class Then { keep, cancel, drop };
    struct Case {
        const char *name;
        std::chrono::milliseconds delay;
        Then then;
        int expectedCalls;
    };
    const Case cases[] = {
        {"fires after its delay", 60ms, Then::keep, 1},
        {"no delay fires on the next loop pass", 0ms, Then::keep, 1},
        {"cancelled", 60ms, Then::cancel, 0},
        {"dropped", 60ms, Then::drop, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        qint64 firedAfter = -1;
        QElapsedTimer elapsed;
        elapsed.start();
        auto handle = TimerSource::bootTime()->singleShot(c.delay, [&] {
            ++calls;
            firedAfter = elapsed.elapsed();
        });
        if (c.then == Then::cancel)
            handle->cancel();
        if (c.then == Then::drop)
            handle.reset();
        test::waitUntil([&] { return calls > 0; }, c.delay + (c.expectedCalls > 0 ? 5000ms : 200ms));
        test::waitUntil([] { return false; }, 50ms);   // a second firing would show here
        EXPECT_EQ(calls, c.expectedCalls);
        if (c.expectedCalls > 0)
            EXPECT_GE(firedAfter, c.delay.count());
    }
}

TEST(TimerSourceClockTest, EachSourceTellsTheTimeOfTheClockItsTimersRunOn)
{
    // What an animation reads between two timers must agree with when they fire: a timer of
    // 80 ms fires no earlier than 80 ms on the source's own clock, and not much later either.
    struct Case {
        const char *name;
        std::shared_ptr<TimerSource> source;
    };
    const Case cases[] = {{"Qt's monotonic timers", TimerSource::system()},
                          {"boot-time timers", TimerSource::bootTime()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::chrono::nanoseconds before = c.source->now();
        std::chrono::nanoseconds firedAt{0};
        auto handle = c.source->singleShot(80ms, [&] { firedAt = c.source->now(); });
        test::waitUntil([&] { return firedAt.count() > 0; }, 5000ms);
        ASSERT_GT(firedAt.count(), 0);
        EXPECT_GE(firedAt - before, 80ms);
        EXPECT_LT(firedAt - before, 4000ms);
        EXPECT_GE(c.source->now(), firedAt);
    }
}
