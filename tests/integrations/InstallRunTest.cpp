/*
 * Checks that an InstallRun lets callers who join during an operation share its outcome, while
 * separate runs proceed independently. Timed coroutines stand in for installs and count their
 * starts, which shows whether a join began new work or waited for the work in hand.
 */
#include "integrations/InstallRun.h"

#include "support/AwaitTask.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Counts before its first suspension, and a QCoro task starts as soon as it is called, so runs
// rises at once. The counter must outlive the task.
QCoro::Task<InstallOutcome> after(std::chrono::milliseconds delay, InstallOutcome outcome, int *runs)
{
    ++*runs;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return outcome;
}

TEST(InstallRun, JoinersShareTheRunningOutcomeAndLaterCallsRunAgain)
{
    InstallRun run;
    int runs = 0;
    std::optional<InstallOutcome> first, second, third;
    auto join = [&](std::optional<InstallOutcome> *into, InstallOutcome outcome) -> QCoro::Task<> {
        QCoro::Task<InstallOutcome> joined = run.join([&runs, outcome] { return after(50ms, outcome, &runs); });
        *into = co_await joined;
    };
    auto a = join(&first, InstallOutcome::installed);
    EXPECT_TRUE(run.isRunning());
    // The operation given here would end in failed but is never started: this caller receives the
    // first one's installed.
    auto b = join(&second, InstallOutcome::failed);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(*first, InstallOutcome::installed);
    EXPECT_EQ(*second, InstallOutcome::installed);
    EXPECT_FALSE(run.isRunning());

    auto c = join(&third, InstallOutcome::cliTooOld);
    ASSERT_TRUE(test::waitUntil([&] { return third.has_value(); }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*third, InstallOutcome::cliTooOld);
}

TEST(InstallRun, DifferentRunsDoNotWaitForEachOther)
{
    InstallRun claude, codex;
    int runs = 0;
    std::optional<InstallOutcome> slow, fast;
    auto start = [&](InstallRun &run, std::optional<InstallOutcome> *into, std::chrono::milliseconds delay) -> QCoro::Task<> {
        QCoro::Task<InstallOutcome> joined = run.join([&runs, delay] { return after(delay, InstallOutcome::installed, &runs); });
        *into = co_await joined;
    };
    auto a = start(claude, &slow, 600ms);
    auto b = start(codex, &fast, 10ms);
    // The limit is below the slow run's 600 ms, so the wait times out if the second run has to
    // queue behind the first.
    ASSERT_TRUE(test::waitUntil([&] { return fast.has_value(); }, 500ms));
    EXPECT_FALSE(slow.has_value());
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(test::waitUntil([&] { return slow.has_value(); }));
}

TEST(InstallRun, AThrowingOperationIsAFailedRun)
{
    InstallRun run;
    // The unreachable co_return makes this lambda a coroutine, so the exception ends up in the
    // task instead of leaving the call directly.
    auto throwing = []() -> QCoro::Task<InstallOutcome> {
        throw std::runtime_error("broken");
        co_return InstallOutcome::installed;
    };
    const auto outcome = test::awaitTask(run.join(throwing));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(*outcome.value, InstallOutcome::failed);
    EXPECT_FALSE(run.isRunning());
}

} // namespace
} // namespace quellix
