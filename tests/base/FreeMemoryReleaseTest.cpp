/*
 * Drives a FreeMemoryRelease from a timer source that moves only when told to, so the two-second
 * delay is tested without real waiting. Each case replays its requests, runs on to a final time
 * and compares the number of releases; the inner scope then ends, destroying the object before the
 * pending timers are counted.
 */
#include "base/FreeMemoryRelease.h"
#include "support/ManualTimerSource.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

TEST(FreeMemoryReleaseTest, GathersABurstOfRequestsIntoOneReleaseAfterTheDelay)
{
    struct Case {
        const char *name;
        QList<std::chrono::milliseconds> requestsAt; // times of the requests
        std::chrono::milliseconds runFor;
        int releases;
    };
    const Case cases[] = {
        {"none asked: none made", {}, 10s, 0},
        {"one request: one release, after the delay", {0ms}, 10s, 1},
        {"not before the delay", {0ms}, 1999ms, 0},
        {"a burst: one release", {0ms, 100ms, 1500ms, 1999ms}, 10s, 1},
        {"a request after a release: another", {0ms, 3s}, 10s, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto timers = std::make_shared<test::ManualTimerSource>();
        int releases = 0;
        {
            FreeMemoryRelease release(timers, 2s, [&] { ++releases; });
            std::chrono::milliseconds now{0};
            for (const auto at : c.requestsAt) {
                // The table holds absolute times while advance takes a step: 0, 100, 1500 and 1999
                // ms become 0, 100, 1400 and 499.
                timers->advance(at - now);
                now = at;
                release.releaseSoon();
            }
            timers->advance(c.runFor - now);
            EXPECT_EQ(releases, c.releases);
        }
        // Gone with its owner: nothing left to fire.
        EXPECT_EQ(timers->pendingCount(), 0);
    }
}
