/*
 * Tests BackgroundTaskScheduler on virtual time: ticks, random delays, time-outs and the work of
 * FakeTask share one ManualTimerSource, which moves only when a test calls advance(). A test
 * usually registers its tasks, starts the scheduler, advances the clock, and then compares run
 * starts, log lines and pending timers. Registration comes before start() because a running
 * scheduler refuses it. The fixture's randomDelay and modal are read through callbacks, so a test
 * can change them while the scheduler runs. The last test starts a real child process and
 * therefore also waits in real time.
 */
#include "core/CoreTestSupport.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "state/BackgroundTaskScheduler.h"
#include "state/IncidentState.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/StandinScenario.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

// Suspends for `duration` of the manual timer source's virtual time.
struct VirtualWork {
    std::shared_ptr<test::ManualTimerSource> timers;
    std::chrono::milliseconds duration;
    // With a zero or negative duration nothing suspends and no timer is made, so a FakeTask with
    // the default workTime finishes within the same call that starts it.
    bool await_ready() const noexcept { return duration.count() <= 0; }
    // The timer holds a bare coroutine handle, which does not keep the coroutine alive: its frame
    // must still exist when the timer fires. The rest of the coroutine then runs inside the
    // advance() call.
    void await_suspend(std::coroutine_handle<> awaiting) const { timers->singleShot(duration, [awaiting] { awaiting.resume(); }); }
    void await_resume() const noexcept {}
};

// A task whose runs take `workTime` of virtual time and ignore cancellation; records when each
// run started and whether it was asked to stop.
class FakeTask final : public ScheduledTask {
public:
    FakeTask(QString id, double interval, double timeout, std::shared_ptr<test::ManualTimerSource> timers)
        : m_id(std::move(id)), m_interval(interval), m_timeout(timeout), m_timers(std::move(timers))
    {
    }
    QString id() const override { return m_id; }
    double interval() const override { return m_interval; }
    double timeout() const override { return m_timeout; }
    QCoro::Task<void> execute(std::stop_token cancel) override
    {
        starts.append(std::chrono::duration_cast<std::chrono::milliseconds>(m_timers->now()));
        // workTime is read here, once per run, so changing it during a run affects only later
        // runs.
        const VirtualWork work{m_timers, workTime};
        co_await work;
        // Sampled after the work, so a cancellation that arrives at any point during the run is
        // recorded. Until then the run appears in starts but not in finished.
        cancelRequested.append(cancel.stop_requested());
        ++finished;
    }

    std::chrono::milliseconds workTime{0};
    QList<std::chrono::milliseconds> starts;
    QList<bool> cancelRequested;
    int finished = 0;

private:
    QString m_id;
    double m_interval;
    double m_timeout;
    std::shared_ptr<test::ManualTimerSource> m_timers;
};

class SchedulerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Let every run still waiting on virtual time end, so that no coroutine is left suspended.
        scheduler->stop();
        // Stopping comes first because active timers would otherwise go on ticking and starting
        // runs through the whole 24 hours. The scheduler pointer must not be null here, so a test
        // that resets it has to put a new one in place.
        timers->advance(24h);
    }

    // The task gets the scheduler's own timer source, so the times in starts can be compared
    // directly with tick times.
    std::shared_ptr<FakeTask> task(const QString &id, double interval, double timeout = 15)
    {
        return std::make_shared<FakeTask>(id, interval, timeout, timers);
    }
    QStringList lines(const QString &text) const { return log->messagesContaining(text); }

    // This and the members below are declared before the scheduler because its initialiser uses
    // them. Destruction runs in reverse, so the scheduler goes first, while the values its
    // callbacks refer to still exist.
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    std::chrono::milliseconds randomDelay{0};
    bool modal = false;
    test::ScopedLogRecorder log;
    std::shared_ptr<BackgroundTaskScheduler> scheduler = BackgroundTaskScheduler::create({
        .timers = timers,
        .randomDelay = [this] { return randomDelay; },
        .monotonicNow = [t = timers] { return std::chrono::nanoseconds(t->now()); },
        .hasModalWindow = [this] { return modal; },
    });
};

} // namespace

TEST_F(SchedulerTest, StartNeedsTasksAndHappensOnce)
{
    scheduler->start();
    EXPECT_FALSE(scheduler->isRunning());
    EXPECT_EQ(lines(QStringLiteral("No tasks registered")).size(), 1);

    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync); // accepted after a refused start
    scheduler->start();
    EXPECT_TRUE(scheduler->isRunning());
    // Drops the lines of the first successful start, so the check below sees only what the
    // repeated start writes.
    log->clear();
    scheduler->start();
    EXPECT_TRUE(log->lines().isEmpty());
    // One task means one timer; a second would show that the repeated start scheduled the task
    // again.
    EXPECT_EQ(timers->pendingCount(), 1);
}

TEST_F(SchedulerTest, LogLinesWritePeriodsWithAFractionalDigitAndElapsedInSeconds)
{
    scheduler->registerTask(task(QStringLiteral("user-state-sync"), 86400));
    scheduler->registerTask(task(QStringLiteral("fast"), 0.25));
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    sync->workTime = 1500ms;
    scheduler->registerTask(sync);
    scheduler->start();
    // Re-timing at 0 s puts the first tick at 1 s, and the 1.5 s run ends at 2.5 s, exactly where
    // the clock stops. The 2 s tick meets that run and is dropped, so there is one "Completed"
    // line.
    scheduler->setInterval(QStringLiteral("app-state-sync"), 1);
    timers->advance(2500ms);

    const QStringList expected = {
        QStringLiteral("Registered task: user-state-sync (every 86400.0s)"),
        QStringLiteral("Registered task: fast (every 0.25s)"),
        QStringLiteral("Registered task: app-state-sync (every 5.0s)"),
        QStringLiteral("Starting 3 scheduled task(s)"),
        QStringLiteral("Updated interval for app-state-sync: 1.0s"),
        QStringLiteral("[app-state-sync] Completed in 1.500 seconds"),
    };
    for (const QString &line : expected)
        EXPECT_EQ(log->messagesContaining(line).size(), 1) << line.toStdString();
}

TEST_F(SchedulerTest, FirstRunComesOnePeriodAfterStartThenTheRandomDelay)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    randomDelay = 700ms;
    scheduler->start();
    timers->advance(5000ms);
    EXPECT_TRUE(sync->starts.isEmpty()); // ticked, now in its random delay
    EXPECT_EQ(scheduler->runningTaskIds(), QStringList{QStringLiteral("app-state-sync")});
    timers->advance(699ms);
    EXPECT_TRUE(sync->starts.isEmpty());
    timers->advance(1ms);
    EXPECT_EQ(sync->starts, (QList<std::chrono::milliseconds>{5700ms}));
    // The clock reaches 10.7 s. The second tick came at 10 s, not at 10.7 s: the random delay
    // postpones a run but does not shift the ticks that follow.
    timers->advance(5000ms);
    EXPECT_EQ(sync->starts, (QList<std::chrono::milliseconds>{5700ms, 10700ms}));
}

TEST_F(SchedulerTest, SystemRandomDelayStaysWithinOneSecond)
{
    // No randomDelay is passed, so the scheduler draws its own delays; the fixture's fixed value
    // plays no part here.
    auto system = BackgroundTaskScheduler::create({.timers = timers, .hasModalWindow = [] { return false; }});
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    system->registerTask(sync);
    system->start();
    for (int tick = 1; tick <= 40; ++tick)
        timers->advance(5000ms);
    timers->advance(1000ms); // the last tick's delay
    ASSERT_EQ(sync->starts.size(), 40);
    QSet<qint64> delays;
    for (int i = 0; i < sync->starts.size(); ++i) {
        // Run i belongs to the tick at 5000 * (i + 1) ms, so the first is measured from 5 s and
        // the last from 200 s. This pairing holds because a delay of at most 1 s ends well before
        // the next tick.
        const auto delay = sync->starts[i] - std::chrono::milliseconds(5000 * (i + 1));
        EXPECT_GE(delay, 0ms);
        EXPECT_LE(delay, 1000ms);
        delays.insert(delay.count());
    }
    EXPECT_GT(delays.size(), 1); // drawn afresh for each run
    // TearDown stops only the fixture's scheduler, so this one must be stopped before the clock
    // moves on.
    system->stop();
    timers->advance(1h);
}

TEST_F(SchedulerTest, RegistrationIsRefusedWhileRunningAndTheLastOfOneIdWins)
{
    auto first = task(QStringLiteral("pin-state-check"), 3);
    auto second = task(QStringLiteral("pin-state-check"), 3);
    scheduler->registerTask(first);
    scheduler->registerTask(second);
    scheduler->start();
    // Two registrations under one id leave one timer, because the second task replaced the first
    // instead of joining it.
    EXPECT_EQ(timers->pendingCount(), 1);

    auto late = task(QStringLiteral("late"), 1);
    scheduler->registerTask(late);
    EXPECT_EQ(lines(QStringLiteral("Cannot register tasks while scheduler is running")).size(), 1);
    EXPECT_EQ(timers->pendingCount(), 1);
    // The refused task was not kept for later either: a manual trigger cannot find its id.
    test::awaitTask(scheduler->triggerTask(QStringLiteral("late")));
    EXPECT_EQ(lines(QStringLiteral("Task not found: late")).size(), 1);

    timers->advance(3000ms);
    EXPECT_TRUE(first->starts.isEmpty());
    EXPECT_EQ(second->starts.size(), 1);
    EXPECT_TRUE(late->starts.isEmpty());
}

TEST_F(SchedulerTest, ATickMeetingItsTaskStillRunningIsDropped)
{
    auto check = task(QStringLiteral("pin-state-check"), 3, 60);
    check->workTime = 7000ms;
    scheduler->registerTask(check);
    scheduler->start();
    timers->advance(9000ms); // ticks at 3 s (runs until 10 s), 6 s and 9 s
    EXPECT_EQ(check->starts.size(), 1);
    EXPECT_EQ(lines(QStringLiteral("[pin-state-check] Skipping - already running")).size(), 2);
    // The run lasted from 3 s to 10 s, so the tick at 12 s is the first to find the task free.
    timers->advance(3000ms); // 12 s: the run has ended, this tick runs
    EXPECT_EQ(check->starts.size(), 2);
}

TEST_F(SchedulerTest, ARandomDelayAlreadyHoldsTheTask)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    scheduler->start();
    randomDelay = 1000ms;
    timers->advance(5000ms); // waits until 6 s
    // The tick took the task's slot at 5 s, before its delay began. The trigger finds it taken and
    // ends at once, without waiting for the pending run and without the clock moving, so only one
    // run starts at 6 s.
    test::awaitTask(scheduler->triggerTask(QStringLiteral("app-state-sync")));
    EXPECT_EQ(lines(QStringLiteral("[app-state-sync] Skipping - already running")).size(), 1);
    timers->advance(1000ms);
    EXPECT_EQ(sync->starts.size(), 1);
}

TEST_F(SchedulerTest, ModalWindowSkipsTicksAndTriggersSilently)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    scheduler->start();
    modal = true;
    timers->advance(5000ms);
    // A trigger held back by the modal window is not an error: it ends normally, starts nothing
    // and leaves no entry among the running ids.
    const auto triggered = test::awaitTask(scheduler->triggerTask(QStringLiteral("app-state-sync")));
    EXPECT_TRUE(triggered.ok());
    EXPECT_TRUE(sync->starts.isEmpty());
    EXPECT_TRUE(scheduler->runningTaskIds().isEmpty());
    EXPECT_TRUE(lines(QStringLiteral("Skipping")).isEmpty());
    modal = false;
    // The window state is asked for again at each tick, so the 10 s tick runs without a restart.
    timers->advance(5000ms);
    EXPECT_EQ(sync->starts.size(), 1);
}

TEST_F(SchedulerTest, ARunPastItsTimeOutIsCancelledAndReportedOnceAfterItEnded)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5, 15);
    sync->workTime = 17000ms; // ignores the cancellation and runs to its end
    scheduler->registerTask(sync);
    scheduler->start();
    // The time-out counts from the start of the run: 5 s plus 15 s is 20 s. It only requests a
    // stop, and the task keeps its slot until its work has ended.
    timers->advance(5000ms + 15000ms); // run from 5 s; the time-out fires at 20 s
    EXPECT_TRUE(lines(QStringLiteral("Timed out")).isEmpty()); // the work has not ended yet
    EXPECT_EQ(scheduler->runningTaskIds().size(), 1);

    timers->advance(2000ms); // work ends at 22 s
    // The elapsed time is the real length of the run, 22 s minus 5 s, not the 15 s limit.
    EXPECT_EQ(lines(QStringLiteral("[app-state-sync] Timed out after 17.000 seconds")).size(), 1);
    EXPECT_EQ(lines(QStringLiteral("Timed out")).size(), 1);
    EXPECT_EQ(sync->cancelRequested, QList<bool>{true});
    EXPECT_TRUE(lines(QStringLiteral("Completed in")).isEmpty());
    EXPECT_TRUE(scheduler->runningTaskIds().isEmpty());

    sync->workTime = 1000ms;
    // The clock goes from 22 s to 26 s, just enough for the run that starts at 25 s to finish its
    // 1 s of work.
    timers->advance(4000ms); // the 25 s tick runs it again, and it completes in time
    EXPECT_EQ(sync->starts, (QList<std::chrono::milliseconds>{5000ms, 25000ms}));
    EXPECT_EQ(sync->cancelRequested, (QList<bool>{true, false}));
    EXPECT_EQ(lines(QStringLiteral("[app-state-sync] Completed in 1.000 seconds")).size(), 1);
    EXPECT_EQ(lines(QStringLiteral("Timed out")).size(), 1);
}

TEST_F(SchedulerTest, IntervalOverridesApplyAtStartAndReTimeARunningTask)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    scheduler->setInterval(QStringLiteral("app-state-sync"), 1); // before start: stored
    scheduler->start();
    // The stored override of 1 s wins over the task's own 5 s interval, giving three ticks instead
    // of none.
    timers->advance(3000ms);
    EXPECT_EQ(sync->starts, (QList<std::chrono::milliseconds>{1000ms, 2000ms, 3000ms}));

    timers->advance(500ms); // 3.5 s
    // The new period counts from the moment of the change, not from the last tick: 3.5 s plus 5 s
    // puts the next run at 8.5 s.
    scheduler->setInterval(QStringLiteral("app-state-sync"), 5);
    timers->advance(4999ms); // the old 1 s period stopped at once
    EXPECT_EQ(sync->starts.size(), 3);
    timers->advance(1ms); // first new tick one new period after the change
    EXPECT_EQ(sync->starts.last(), 8500ms);

    scheduler->setInterval(QStringLiteral("not-registered"), 2); // stored, no timer
    EXPECT_EQ(scheduler->scheduledTaskIds(), QStringList{QStringLiteral("app-state-sync")});
    EXPECT_EQ(timers->pendingCount(), 1);

    // Overrides survive stop and start.
    scheduler->stop();
    EXPECT_TRUE(scheduler->scheduledTaskIds().isEmpty());
    EXPECT_EQ(timers->pendingCount(), 0);
    scheduler->start();
    // Restarting at 8.5 s begins a full new period, so the next run comes at 13.5 s.
    timers->advance(5000ms);
    EXPECT_EQ(sync->starts.last(), 8500ms + 5000ms);
}

TEST_F(SchedulerTest, TheStoresDemoFlagRetimesTheAppStateTask)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    scheduler->start();
    auto store = std::make_shared<IncidentState>();
    // Hands the store the scheduler it re-times, so this has to come before updateFeatureAccess().
    // The store picks the task by its id, which is why the task above is named "app-state-sync".
    store->configure(nullptr, scheduler);
    FeatureAccess demo;
    demo.demo = true;
    store->updateFeatureAccess(demo);
    EXPECT_EQ(lines(QStringLiteral("Updated interval for app-state-sync: 1.0s")).size(), 1);
    timers->advance(3000ms);
    EXPECT_EQ(sync->starts.size(), 3);
    store->updateFeatureAccess(FeatureAccess{});
    EXPECT_EQ(lines(QStringLiteral("Updated interval for app-state-sync: 5.0s")).size(), 1);
    // Leaving demo mode at 3 s restores the 5 s period from that moment, so the fourth run comes
    // at 8 s.
    timers->advance(5000ms);
    EXPECT_EQ(sync->starts.size(), 4);
}

TEST_F(SchedulerTest, TriggerRunsARegisteredTaskEvenWhenStopped)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    sync->workTime = 2000ms;
    scheduler->registerTask(sync);
    randomDelay = 300ms;
    // The coroutine runs up to its first wait as soon as it is called, so the log line is there
    // before anyone awaits it. The returned task is kept so the test can ask when the run is over.
    QCoro::Task<void> trigger = scheduler->triggerTask(QStringLiteral("app-state-sync"));
    EXPECT_EQ(lines(QStringLiteral("Manually triggering task: app-state-sync")).size(), 1);
    EXPECT_FALSE(trigger.isReady());
    // The random delay applies to manual runs too: 300 ms of delay plus 2000 ms of work make 2300
    // ms.
    timers->advance(2300ms);
    EXPECT_TRUE(trigger.isReady()); // ends with the run
    EXPECT_EQ(sync->starts, QList<std::chrono::milliseconds>{300ms});

    test::awaitTask(scheduler->triggerTask(QStringLiteral("unknown")));
    EXPECT_EQ(lines(QStringLiteral("Task not found: unknown")).size(), 1);
}

TEST_F(SchedulerTest, StopLetsARunFinishAndARestartedRunKeepsItsOwnSlot)
{
    auto check = task(QStringLiteral("pin-state-check"), 3, 60);
    check->workTime = 10000ms;
    scheduler->registerTask(check);
    scheduler->start();
    timers->advance(3000ms); // run 1: 3 s to 13 s
    // stop() ends the ticking but does not cancel run 1, which goes on to 13 s. It also releases
    // the task's slot, otherwise the tick at 6 s would be dropped.
    scheduler->stop();
    EXPECT_EQ(lines(QStringLiteral("Stopping scheduler")).size(), 1);
    scheduler->start();
    // Run 1 has already read its 10 s, so only run 2 takes 20 s, from 6 s to 26 s.
    check->workTime = 20000ms;
    timers->advance(3000ms); // run 2 starts at 6 s although run 1 is still going
    EXPECT_EQ(check->starts.size(), 2);
    timers->advance(7000ms); // 13 s: run 1 ends
    EXPECT_EQ(check->finished, 1);
    timers->advance(2000ms); // 15 s tick: run 2 still holds the task
    EXPECT_EQ(check->starts.size(), 2);
    // The dropped ticks are those at 9 s, 12 s and 15 s. The last one matters most: had the end of
    // run 1 at 13 s freed the slot now held by run 2, a third run would have started at 15 s.
    EXPECT_EQ(lines(QStringLiteral("[pin-state-check] Skipping - already running")).size(), 3);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerStopsItsTimers)
{
    auto sync = task(QStringLiteral("app-state-sync"), 5);
    scheduler->registerTask(sync);
    scheduler->start();
    // The scheduler is destroyed here only if the fixture holds the last reference, so a timer
    // callback that owned the scheduler would keep it alive and fail the checks below.
    scheduler.reset();
    EXPECT_EQ(log->messagesContaining(QStringLiteral("Stopping scheduler")).size(), 1);
    EXPECT_EQ(timers->pendingCount(), 0);
    timers->advance(10000ms);
    EXPECT_TRUE(sync->starts.isEmpty());
    scheduler = BackgroundTaskScheduler::create({.timers = timers}); // for TearDown
}

namespace {

// A task that runs one tool subcommand with the run's cancellation, as the real tasks do.
class ToolTask final : public ScheduledTask {
public:
    QString id() const override { return QStringLiteral("user-state-sync"); }
    double interval() const override { return 3; }
    double timeout() const override { return 5; }
    QCoro::Task<void> execute(std::stop_token cancel) override
    {
        ++runs;
        try {
            // Passing the run's stop token on lets the scheduler's time-out reach the child
            // process. A cancelled command ends in an exception, which is counted as a failure
            // below and does not leave execute().
            QCoro::Task<QString> run = GoCommandRunner::run(QStringLiteral("user-state-json"), {}, RunControl::stoppable(cancel));
            co_await run;
            ++succeeded;
        } catch (const std::exception &) {
            ++failed;
        }
    }
    int runs = 0;
    int succeeded = 0;
    int failed = 0;
};

} // namespace

TEST_F(SchedulerTest, AHungToolChildIsTerminatedAtTheTimeOutAndTheNextTickRuns)
{
    test::StandinScenario scenario;
    // The client is installed for GoCommandRunner as a whole, not for this test alone, so it is
    // taken out again at the end.
    GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    scenario.set(QStringLiteral("user-state-json"), {.hang = true});
    auto tool = std::make_shared<ToolTask>();
    scheduler->registerTask(tool);
    scheduler->start();

    timers->advance(3000ms);
    // The child is a real process that virtual time cannot hurry, so the test waits for it to
    // report its call before reading its pid.
    ASSERT_TRUE(scenario.waitForCalls(1));
    const qint64 pid = scenario.calls().first().pid;
    EXPECT_TRUE(test::processExists(pid));

    // The run began at 3 s with a 5 s limit, so the clock stops exactly at the time-out, 8 s.
    // Ending the child takes real time, hence the wait that follows.
    timers->advance(5000ms); // the time-out cancels the run; the 6 s tick met it running
    ASSERT_TRUE(test::waitUntil([&] { return scheduler->runningTaskIds().isEmpty(); }));
    // The task's slot is freed only after its child has ended, so an empty list of running ids
    // means the process is gone.
    EXPECT_FALSE(test::processExists(pid));
    EXPECT_EQ(tool->failed, 1);
    // Elapsed time is read from the manual clock, so the real time spent waiting for the child
    // does not show and the figure is exact.
    EXPECT_EQ(lines(QStringLiteral("[user-state-sync] Timed out after 5.000 seconds")).size(), 1);

    // Cleared before the clock moves, so that the child started by the 9 s tick does not hang as
    // well.
    scenario.clear(QStringLiteral("user-state-json"));
    timers->advance(1000ms); // the 9 s tick
    ASSERT_TRUE(test::waitUntil([&] { return tool->succeeded == 1; }));
    EXPECT_EQ(tool->runs, 2);
    EXPECT_EQ(lines(QStringLiteral("Timed out")).size(), 1);
    // succeeded goes up inside execute(), before the scheduler has closed the run, so the test
    // waits for the slot to be free before it removes the client.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler->runningTaskIds().isEmpty(); }));
    GoCommandRunner::bootstrap(nullptr);
}
