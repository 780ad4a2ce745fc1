/*
 * Checks when a SearchFetchScheduler fetches, using a timer source that the test advances by hand.
 * Harness supplies the scheduler's hooks over one changeable search text, which they read only
 * when called, so a test sets h.text, calls run() and then moves the clock. The last test adds a
 * real QTimer and the Qt event loop, so that a fetch can outlive its scheduler.
 */
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "views/SearchFetchScheduler.h"

#include <QCoreApplication>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

// The search text, and what the scheduler did with it.
struct Harness {
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    QString text;
    QStringList fetched;
    QStringList tracked;
    int finished = 0;

    // The hooks capture this, so the harness has to outlive the scheduler; the tests declare it
    // first, which makes it the last to be destroyed.
    std::unique_ptr<SearchFetchScheduler> make()
    {
        return std::make_unique<SearchFetchScheduler>(
            timers, SearchFetchScheduler::Hooks{
                        [this] { return !text.trimmed().isEmpty(); },
                        [this] { tracked.append(text.trimmed()); },
                        [this]() -> QCoro::Task<> {
                            fetched.append(text.trimmed());
                            co_return;
                        },
                        [this] { ++finished; }});
    }
};

} // namespace

TEST(SearchFetchScheduler, TypingIsDebouncedToTheLastText)
{
    Harness h;
    auto scheduler = h.make();
    scheduler->run();  // shown with no search: fetch at once, untracked
    EXPECT_EQ(h.fetched, QStringList{""});
    EXPECT_TRUE(h.tracked.isEmpty());
    EXPECT_EQ(h.finished, 1);

    h.text = "d";
    scheduler->run();
    h.timers->advance(100ms);
    h.text = "db";
    scheduler->run();
    // The run() at 100 ms started the wait afresh, so at 399 ms only 299 ms of it have passed. The
    // next millisecond completes 300 ms, and the one fetch sees "db", never "d".
    h.timers->advance(299ms);
    EXPECT_EQ(h.fetched.size(), 1);  // still waiting
    h.timers->advance(1ms);
    EXPECT_EQ(h.fetched, (QStringList{"", "db"}));
    EXPECT_EQ(h.tracked, QStringList{"db"});
    EXPECT_EQ(h.finished, 2);
}

TEST(SearchFetchScheduler, ClearingFetchesAtOnceAndCancelsTheWait)
{
    Harness h;
    auto scheduler = h.make();
    h.text = "db";
    scheduler->run();
    EXPECT_TRUE(scheduler->isWaiting());
    h.text = "   ";  // whitespace only: no active search
    scheduler->run();
    EXPECT_FALSE(scheduler->isWaiting());
    EXPECT_EQ(h.fetched, QStringList{""});
    // One second is well past the 300 ms wait, so a timer left over from "db" would show here as a
    // second fetch.
    h.timers->advance(1s);
    EXPECT_EQ(h.fetched, QStringList{""});
    EXPECT_TRUE(h.tracked.isEmpty());
}

TEST(SearchFetchScheduler, HiddenOrDestroyedBeforeTheWaitEndsFetchesNothing)
{
    Harness h;
    auto scheduler = h.make();
    h.text = "db";
    scheduler->run();
    scheduler->cancel();
    h.timers->advance(1s);
    EXPECT_TRUE(h.fetched.isEmpty());

    scheduler->run();
    // This time the scheduler is destroyed with a wait pending. The timer source lives on in the
    // harness, so a callback that still fired would be noticed.
    scheduler.reset();
    h.timers->advance(1s);
    EXPECT_TRUE(h.fetched.isEmpty());
    EXPECT_EQ(h.finished, 0);
}

namespace {
// A coroutine function, not a capturing coroutine lambda: its arguments live in its own frame.
QCoro::Task<> waitThenMark(QTimer *release, bool *ended)
{
    release->start(5);
    co_await *release;
    *ended = true;
}
} // namespace

TEST(SearchFetchScheduler, AFetchEndingAfterTheSchedulerIsGoneReachesNothing)
{
    auto timers = std::make_shared<test::ManualTimerSource>();
    int finished = 0;
    // The coroutine keeps pointers to release and fetchEnded, so the test must not return before
    // the fetch has ended.
    QTimer release;
    release.setSingleShot(true);
    bool fetchEnded = false;
    auto scheduler = std::make_unique<SearchFetchScheduler>(
        timers, SearchFetchScheduler::Hooks{[] { return false; }, [] {},
                                            [&] { return waitThenMark(&release, &fetchEnded); },
                                            [&] { ++finished; }});
    scheduler->run();
    scheduler.reset();  // the list went away while its fetch runs
    ASSERT_TRUE(test::waitUntil([&] { return fetchEnded; }));
    // Lets continuations that are still queued run before finished is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}
