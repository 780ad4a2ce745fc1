#include "base/TimerSource.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>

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

// The probe arms a boot-time timer every few seconds: all of them share one descriptor, and
// they fire in the order of their deadlines, whatever order they were made and cancelled in.
TEST(BootTimeTimerSourceTest, ManyTimersShareOneDescriptorAndFireInDeadlineOrder)
{
    auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size(); };
    const std::shared_ptr<TimerSource> source = TimerSource::bootTime();
    bool warmed = false;
    auto first = source->singleShot(0ms, [&] { warmed = true; });
    test::waitUntil([&] { return warmed; }, 5000ms);
    ASSERT_TRUE(warmed);
    const qsizetype descriptors = openDescriptors();

    QList<int> fired;
    std::vector<std::shared_ptr<TimerHandle>> handles;
    // When each deadline lies, as far as the test can tell: the loop can be held up between two
    // timers on a loaded machine, which moves the later ones' deadlines.
    struct Span {
        std::chrono::steady_clock::time_point earliest, latest;
    };
    std::vector<Span> deadlines;
    const int delays[] = {90, 30, 60, 30, 120, 10, 75, 45};   // ms; two share one deadline
    for (int i = 0; i < int(std::size(delays)); ++i) {
        const auto delay = std::chrono::milliseconds(delays[i]);
        const auto before = std::chrono::steady_clock::now();
        handles.push_back(source->singleShot(delay, [&fired, i] { fired.append(i); }));
        deadlines.push_back({before + delay, std::chrono::steady_clock::now() + delay});
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    handles[2]->cancel();   // 60 ms
    handles[5].reset();     // 10 ms, dropped: the earliest deadline goes
    test::waitUntil([&] { return fired.size() == 6; }, 5000ms);
    test::waitUntil([] { return false; }, 100ms);   // a cancelled or a second firing would show here
    QList<int> firedOnce = fired;
    std::sort(firedOnce.begin(), firedOnce.end());
    EXPECT_EQ(firedOnce, (QList<int>{0, 1, 3, 4, 6, 7})) << "fired: " << ::testing::PrintToString(fired);
    // In deadline order (unloaded: 1, 3, 7, 6, 0, 4): none fired after one whose deadline came later.
    for (qsizetype a = 0; a < fired.size(); ++a)
        for (qsizetype b = a + 1; b < fired.size(); ++b)
            EXPECT_FALSE(deadlines[size_t(fired[b])].latest < deadlines[size_t(fired[a])].earliest)
                << fired[b] << " fired after " << fired[a];
    EXPECT_EQ(openDescriptors(), descriptors);
}
