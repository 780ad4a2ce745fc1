// The tool client against the real stand-in: command line and environment, success and the
// classification of every failure, back-off, output bounds, hung children and cancellation.
#include "CoreTestSupport.h"

#include "base/HomeDirectory.h"
#include "base/UIMode.h"
#include "base/testing/TestSeams.h"
#include "core/GoCommandRunner.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"
#include "guardian/ProcessTree.h"
#include "support/AwaitTask.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

using namespace quellix;
using namespace std::chrono_literals;
using ::testing::Contains;
using Kind = CLIClientError::Kind;
using LaunchKind = ProcessLaunchError::Kind;

namespace {

// The output bounds are counted in binary units: 10 MiB is 10485760 bytes and 1 MiB is 1048576.
constexpr qint64 MiB = 1024 * 1024;

// Sets an environment variable for the length of a scope and puts back what was there. Two of
// these for the same name have to end in reverse order, as block scope gives, or the older value
// is lost.
class ScopedEnv {
public:
    // The old state is read in the member initialisers, before the body overwrites it. The
    // presence flag is needed as well as the value, because qgetenv returns an empty array both
    // for an unset variable and for one set to nothing.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object. The callers here pass
    // string literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Gives a test its own home, tool scenario, log recorder and clock, and counts what the client
// reports through its callbacks. Time for the back-off moves only when a test advances the clock,
// whereas time-outs and the termination grace run in real time.
class SubprocessCLIClientTest : public ::testing::Test {
protected:
    test::ScopedTempHome home;
    test::StandinScenario scenario;
    test::ScopedLogRecorder log;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // Atomic, like the lock around the list below, so that the client's callbacks may arrive on
    // another thread than the one that checks the results.
    std::atomic<int> authCalls{0};
    QMutex unavailableLock;
    QStringList unavailableCalls;

    // Back-off belongs to the client object, so a new client starts with no failures counted even
    // for a subcommand that another client is holding back. The callbacks capture the fixture
    // itself and must not run after it is gone; the clock is shared and kept alive by its own
    // capture. Passing nullopt makes a client that has no tool location.
    std::shared_ptr<SubprocessCLIClient> makeClient(std::optional<QString> binary = test::StandinScenario::executable())
    {
        return std::make_shared<SubprocessCLIClient>(
            std::move(binary), [this] { ++authCalls; },
            [this](const QString &command) {
                QMutexLocker lock(&unavailableLock);
                unavailableCalls.append(command);
            },
            [clock = clock] { return clock->now(); });
    }

    // Returns a copy taken under the lock, so a check works on a fixed list even if a callback
    // appends meanwhile.
    QStringList unavailable()
    {
        QMutexLocker lock(&unavailableLock);
        return unavailableCalls;
    }

    // Forgets callbacks and log lines between the cases of a table. It does not touch the clock,
    // the calls recorded by the scenario or a client's back-off, so tables also make a new client
    // per case, and a scenario of their own where they count calls.
    void resetObservations()
    {
        authCalls = 0;
        QMutexLocker lock(&unavailableLock);
        unavailableCalls.clear();
        log->clear();
    }

    // The ways a run is brought to its end from outside. With cancel and quit the test has to act;
    // with timeOut and outputBound the run reaches its limit alone.
    enum class Ending { cancel, timeOut, outputBound, quit };

    // A run of a tool that wraps another program (which holds the tool's outputs and waits for
    // a signal), under a time limit of 3 s for `timeOut`, cancellable otherwise.
    struct WrappedRun {
        // The client and the stop source are kept beside the task so that they live as long as the
        // run does.
        std::shared_ptr<SubprocessCLIClient> client;
        std::stop_source stop;
        // Optional because the task can only be made once the client and the stop token exist, and
        // because endWrappedRun moves it out.
        std::optional<QCoro::Task<QString>> task;
        test::StandinCall call;   // pid 0 when the tool was not seen to start
    };

    // Returns while the run is still in flight, as soon as the tool has recorded its start. The
    // caller must check the process ids in the call before relying on them, and must pass the
    // result to endWrappedRun to finish the run.
    WrappedRun startWrappedRun(test::StandinScenario &own, Ending ending, test::StandinBehaviour behaviour,
                               std::chrono::milliseconds timeout = 3000ms)
    {
        // 11 MiB lies above the 10 MiB allowed for standard output, so the launcher ends the run
        // without any request from the test.
        if (ending == Ending::outputBound)
            behaviour.stdoutFillBytes = 11 * MiB;
        own.set(QStringLiteral("wrap"), behaviour);
        WrappedRun run;
        run.client = makeClient();
        // For quit and outputBound the token is passed too but never triggered, so no time limit
        // or cancellation can end the run first and hide the ending under test.
        const RunControl control = ending == Ending::timeOut ? RunControl::timeout(timeout)
                                                             : RunControl::stoppable(run.stop.get_token());
        run.task.emplace(run.client->run(QStringLiteral("wrap"), {}, control));
        // A tool that has not told of its start when its time is out never will.
        if (own.waitForCalls(1, ending == Ending::timeOut ? timeout + 5s : std::chrono::milliseconds(2min)))
            run.call = own.calls().first();
        return run;
    }

    // Ends the run as `ending` asks (a time-out and the output bound end it by themselves) and
    // waits for its outcome.
    static test::TaskOutcome<QString> endWrappedRun(WrappedRun &run, Ending ending)
    {
        // To be called once per run, since the task is moved out at the end. The request comes
        // before the wait: a hung tool under a stoppable control would otherwise keep the wait
        // from finishing.
        if (ending == Ending::cancel)
            run.stop.request_stop();
        // This reaches the launcher shared by the whole process, so it ends the children of other
        // runs in flight as well as this one.
        if (ending == Ending::quit)
            ProcessLauncher::instance().terminateAll();
        return test::awaitTask(std::move(*run.task));
    }

    // Waits for the outcome while the event loop keeps turning, and hands back errors as values,
    // so a test can check a failure's type and kind without catching anything.
    static test::TaskOutcome<QString> runTool(SubprocessCLIClient &client, const QString &subcommand,
                                              const QStringList &args = {}, RunControl control = {})
    {
        return test::awaitTask(client.run(subcommand, args, std::move(control)));
    }
};

// Gives nullopt for a success and also for an error of another type, so comparing with a kind
// fails in both cases. Together with launchErrorKind below it tells a failure reported by the tool
// client from one reported by the launcher.
std::optional<Kind> clientErrorKind(const test::TaskOutcome<QString> &outcome)
{
    if (auto e = outcome.errorAs<CLIClientError>())
        return e->kind();
    return std::nullopt;
}

std::optional<LaunchKind> launchErrorKind(const test::TaskOutcome<QString> &outcome)
{
    if (auto e = outcome.errorAs<ProcessLaunchError>())
        return e->kind();
    return std::nullopt;
}

} // namespace

TEST_F(SubprocessCLIClientTest, StartsTheToolDirectlyWithItsArgumentsTheAccountHomeAndTheStoredMode)
{
    scenario.set(QStringLiteral("custom-cmd"), {.stdoutBytes = "ok"});
    ScopedEnv inherited("QUELLIX_TEST_INHERITED", "from-the-app");
    // The child must still see the account's home, which the fixture has redirected to its
    // temporary folder. Passing this value on unchanged would make the home check below fail.
    ScopedEnv appHome("HOME", "/somewhere/else");   // the app's own HOME is not the account's
    auto client = makeClient();
    // Arguments that a shell would change: the second would be split in two, the third would run a
    // command, and the empty one would vanish. They must reach the tool as four separate strings,
    // exactly as given.
    const QStringList args{QStringLiteral("--flag"), QStringLiteral("two words"), QStringLiteral("$(echo injected); true"),
                           QString()};

    // The child inherits the app's working directory.
    const QString appDirectory = QDir::currentPath();
    const QString workingDirectory = QDir(home.path(QStringLiteral("work"))).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("work"))));
    ASSERT_TRUE(QDir::setCurrent(home.path(QStringLiteral("work"))));
    UIModes::setCurrent(UIMode::menuBar);
    // The result is kept rather than asserted here, because a failing ASSERT leaves the function
    // at once and the test process would stay in the temporary folder for later tests.
    const bool ran = runTool(*client, QStringLiteral("custom-cmd"), args).ok();
    QDir::setCurrent(appDirectory);
    ASSERT_TRUE(ran);
    // The same client serves both runs, so a mode remembered when the client was made or at its
    // first run would show up as menuBar in the second call.
    UIModes::setCurrent(UIMode::notch);
    ASSERT_TRUE(runTool(*client, QStringLiteral("custom-cmd")).ok());

    const QList<test::StandinCall> calls = scenario.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].program, test::StandinScenario::executable());
    EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("custom-cmd")} + args);
    EXPECT_EQ(calls[0].home, home.home());
    EXPECT_EQ(calls[0].uiMode, QStringLiteral("menuBar"));
    EXPECT_EQ(calls[0].stdinKind, QStringLiteral("null"));
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, in which case two different texts name one directory.
    EXPECT_EQ(QDir(calls[0].cwd).canonicalPath(), QDir(home.path(QStringLiteral("work"))).canonicalPath());
    EXPECT_EQ(calls[0].environment.value(QStringLiteral("QUELLIX_TEST_INHERITED")), QStringLiteral("from-the-app"));
    // The mode is read afresh for every run.
    EXPECT_EQ(calls[1].args, QStringList{QStringLiteral("custom-cmd")});
    EXPECT_EQ(calls[1].uiMode, QStringLiteral("notch"));
}

TEST_F(SubprocessCLIClientTest, SuccessReturnsStandardOutputExactlyAndIgnoresMarkers)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
        QString expected;
    };
    // In the last case 0xff can never occur in UTF-8 and 0xc3 opens a two-byte sequence that is
    // cut off by the end, so each gives one replacement character. The literal is split after \xff
    // because a hex escape takes in every hex digit that follows, and the b would become part of
    // it.
    const Case cases[] = {
        {"whitespace kept", {.stdoutBytes = "  {\"a\": 1}\n\n"}, QStringLiteral("  {\"a\": 1}\n\n")},
        {"empty output", {}, QString()},
        {"markers on stderr count only when the run fails",
         {.stdoutBytes = "out", .stderrBytes = "RATE_LIMITED UNAVAILABLE AUTH_EXPIRED"},
         QStringLiteral("out")},
        {"bytes that are not UTF-8 arrive as replacement characters",
         {.stdoutBytes = QByteArray("a\xff" "b\xc3")},
         QStringLiteral("a\uFFFDb\uFFFD")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetObservations();
        scenario.set(QStringLiteral("cmd"), c.behaviour);
        auto client = makeClient();
        for (int attempt = 0; attempt < 2; ++attempt) {   // a second run is never held back
            const auto outcome = runTool(*client, QStringLiteral("cmd"));
            ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
            EXPECT_EQ(*outcome.value, c.expected);
        }
        // Both runs have to leave these untouched: the markers in standard error would trigger the
        // callbacks if they were searched after a run with exit status 0.
        EXPECT_EQ(authCalls, 0);
        EXPECT_TRUE(unavailable().isEmpty());
        EXPECT_TRUE(log->messages(BreadcrumbLevel::error).isEmpty());
        if (!c.behaviour.stderrBytes.isEmpty())
            EXPECT_THAT(log->messages(BreadcrumbLevel::debug),
                        Contains(QStringLiteral("CLI stderr: ") + QString::fromUtf8(c.behaviour.stderrBytes)));
    }
}

TEST_F(SubprocessCLIClientTest, ClassifiesEveryFailureByTheMarkersInStandardError)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
        Kind kind;
        qint32 status;            // logged, and the payload of commandFailed
        QString text;             // commandFailed's text
        bool authCallback;
        bool unavailableCallback;
        bool isAuthError;
    };
    // Auth markers are looked for apart from the others: with AUTH_EXPIRED and RATE_LIMITED
    // together the callback fires, but the error's kind is rateLimited and so is no auth error.
    // Between the other two RATE_LIMITED wins, and then the unavailable callback stays silent. A
    // tool ended by a signal has no exit status and is reported as -1.
    const Case cases[] = {
        {"plain failure", {.stderrBytes = "boom\n", .exitStatus = 1}, Kind::commandFailed, 1, "boom\n", false, false, false},
        {"empty stderr gives stdout", {.stdoutBytes = "line\n", .exitStatus = 3}, Kind::commandFailed, 3, "line\n", false, false, false},
        {"killed by a signal", {.stderrBytes = "partial", .signal = QStringLiteral("KILL")}, Kind::commandFailed, -1, "partial", false, false, false},
        {"crashed", {.signal = QStringLiteral("SEGV")}, Kind::commandFailed, -1, "", false, false, false},
        {"AUTH_EXPIRED", {.stderrBytes = "error: AUTH_EXPIRED", .exitStatus = 1}, Kind::commandFailed, 1, "error: AUTH_EXPIRED", true, false, true},
        {"AUTH_UNAUTHORIZED", {.stderrBytes = "AUTH_UNAUTHORIZED", .exitStatus = 1}, Kind::commandFailed, 1, "AUTH_UNAUTHORIZED", true, false, true},
        {"AUTH_NO_PROFILE", {.stderrBytes = "AUTH_NO_PROFILE", .exitStatus = 4}, Kind::commandFailed, 4, "AUTH_NO_PROFILE", true, false, true},
        {"PROBE_JWT_REJECTED is the caller's", {.stderrBytes = "PROBE_JWT_REJECTED", .exitStatus = 1}, Kind::commandFailed, 1, "PROBE_JWT_REJECTED", false, false, false},
        {"auth and rate limit", {.stderrBytes = "AUTH_EXPIRED RATE_LIMITED", .exitStatus = 1}, Kind::rateLimited, 1, {}, true, false, false},
        {"rate limit wins over unavailable", {.stderrBytes = "UNAVAILABLE RATE_LIMITED", .exitStatus = 1}, Kind::rateLimited, 1, {}, false, false, false},
        {"unavailable", {.stderrBytes = "UNAVAILABLE", .exitStatus = 2}, Kind::unavailable, 2, {}, false, true, false},
        {"markers are case-sensitive", {.stderrBytes = "auth_expired rate_limited unavailable", .exitStatus = 1}, Kind::commandFailed, 1, "auth_expired rate_limited unavailable", false, false, false},
        {"stdout is never searched", {.stdoutBytes = "AUTH_EXPIRED RATE_LIMITED", .exitStatus = 1}, Kind::commandFailed, 1, "AUTH_EXPIRED RATE_LIMITED", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetObservations();
        scenario.set(QStringLiteral("cmd"), c.behaviour);
        // A new client per case is needed here: the cases share one subcommand, and the back-off
        // left by a rate limit would make the next case fail without starting the tool.
        auto client = makeClient();
        const auto outcome = runTool(*client, QStringLiteral("cmd"), {QStringLiteral("--x")});
        const auto error = outcome.errorAs<CLIClientError>();
        ASSERT_TRUE(error) << outcome.errorDescription();
        EXPECT_EQ(error->kind(), c.kind);
        // The error names the subcommand alone, without the arguments passed along with it.
        EXPECT_EQ(error->command(), QStringLiteral("cmd"));
        if (c.kind == Kind::commandFailed) {
            EXPECT_EQ(error->status(), c.status);
            EXPECT_EQ(error->stderr(), c.text);
        }
        EXPECT_EQ(authCalls, c.authCallback ? 1 : 0);
        EXPECT_EQ(unavailable(), c.unavailableCallback ? QStringList{QStringLiteral("cmd")} : QStringList{});
        // The last case is true although no callback fired. With standard error empty the client
        // searches nothing, but the error's text falls back to standard output, and isAuthError
        // looks at that text.
        EXPECT_EQ(GoCommandRunner::isAuthError(*error), c.isAuthError);
        // The status line is the first error logged. A rate limit adds a second error line about
        // the back-off, which is why the back-off tests read the last one instead.
        EXPECT_EQ(log->messages(BreadcrumbLevel::error).first(),
                  QStringLiteral("Command 'cmd' failed with status %1").arg(c.status));
        EXPECT_EQ(log->messages(BreadcrumbLevel::info).contains(QStringLiteral("Auth error detected, triggering re-auth")),
                  c.authCallback);
        EXPECT_EQ(log->captures(), 0);
        EXPECT_FALSE(error->description().contains(QStringLiteral("boom")));   // no payload in the description
    }
}

TEST_F(SubprocessCLIClientTest, RateLimitsBackOffTheSubcommandAndASuccessResetsIt)
{
    const test::StandinBehaviour limited{.stderrBytes = "RATE_LIMITED", .exitStatus = 1};
    scenario.set(QStringLiteral("poll"), limited);
    scenario.set(QStringLiteral("other"), {.stdoutBytes = "fine"});
    auto client = makeClient();

    // Seconds held back after the first, second and third failure in a row; the wait doubles with
    // each.
    const int delays[] = {10, 20, 40};
    qsizetype started = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"))), Kind::rateLimited);
        // The counter rises inside the check, which works because the macro evaluates its
        // arguments once. It counts children really started, so the refused runs further down must
        // leave it as it is.
        EXPECT_EQ(scenario.calls(QStringLiteral("poll")).size(), ++started);
        EXPECT_EQ(log->messages(BreadcrumbLevel::error).last(),
                  QStringLiteral("Command 'poll' rate limited \u2014 backing off for %1s (attempt %2)").arg(delays[i]).arg(i + 1));

        // Until the back-off ends every run fails at once without a child, whatever its arguments;
        // other subcommands are not held back.
        clock->advance(delays[i] * 1000 - 1);
        // One millisecond before the end the run is still refused. The arguments differ from the
        // first run to show that the back-off is kept per subcommand and not per command line.
        EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"), {QStringLiteral("--other-args")})),
                  Kind::rateLimited);
        EXPECT_EQ(scenario.calls(QStringLiteral("poll")).size(), started);
        EXPECT_TRUE(runTool(*client, QStringLiteral("other")).ok());
        // This lands exactly on the end of the back-off, and the next round needs a child to start
        // at that instant. In the first round that is 9999 ms refused and 10000 ms allowed.
        clock->advance(1);
    }
    // The first failure came before the clock was moved, so the logged end is the clock's starting
    // time plus the first 10 s.
    EXPECT_THAT(log->messages(BreadcrumbLevel::debug),
                Contains(QStringLiteral("Command 'poll' skipped \u2014 backoff until 2024-05-01 12:00:10 +0000")));
    EXPECT_EQ(authCalls, 0);
    EXPECT_TRUE(unavailable().isEmpty());

    scenario.set(QStringLiteral("poll"), {.stdoutBytes = "{}"});
    // The third back-off has just run out, so this run reaches the tool. Its success clears the
    // count: the failure after it is logged as attempt 1 with 10 s, where a count carried on would
    // have made it attempt 4.
    EXPECT_TRUE(runTool(*client, QStringLiteral("poll")).ok());
    scenario.set(QStringLiteral("poll"), limited);
    EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"))), Kind::rateLimited);
    EXPECT_EQ(log->messages(BreadcrumbLevel::error).last(),
              QStringLiteral("Command 'poll' rate limited \u2014 backing off for 10s (attempt 1)"));
}

TEST_F(SubprocessCLIClientTest, RetryHintSetsTheBackOffCappedAtFiveMinutes)
{
    struct Case {
        QByteArray stderrText;
        qint64 backoffMs;
        int loggedSeconds;
    };
    // A usable hint replaces the 10 s step. Fractions count in the wait but are cut off in the
    // log, so 1.5 waits 1500 ms and logs 1. Waits stop at 300 s, which covers 900 as well as a
    // number that overflows a double. Text after the number is ignored in "7s,", but 1.2.3 is
    // rejected whole and falls back to 10 s rather than being read as 1.2.
    const Case cases[] = {
        {"RATE_LIMITED retry_after=42", 42000, 42},
        {"RATE_LIMITED retry_after=1.5", 1500, 1},
        {"RATE_LIMITED retry_after=900", 300000, 300},
        {QByteArray("RATE_LIMITED retry_after=1") + QByteArray(400, '0'), 300000, 300},   // too large for a double
        {"RATE_LIMITED retry_after=7s, later", 7000, 7},
        {"RATE_LIMITED retry_after=soon", 10000, 10},
        {"RATE_LIMITED retry_after=", 10000, 10},
        {"RATE_LIMITED retry_after=1.2.3", 10000, 10},
        {"RATE_LIMITED retry_after=\xd9\xa3", 10000, 10},   // ARABIC-INDIC DIGIT THREE: numeric, not ASCII
        {"RATE_LIMITED retry_after=0", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stderrText.constData());
        resetObservations();
        // A scenario per case makes the recorded calls start from zero, so the checks for one and
        // then two calls need no offset.
        test::StandinScenario own;
        own.set(QStringLiteral("poll"), {.stderrBytes = c.stderrText, .exitStatus = 1});
        auto client = makeClient();
        EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"))), Kind::rateLimited);
        EXPECT_EQ(log->messages(BreadcrumbLevel::error).last(),
                  QStringLiteral("Command 'poll' rate limited \u2014 backing off for %1s (attempt 1)").arg(c.loggedSeconds));
        // A hint of 0 leaves no time in which a run is refused, and subtracting 1 would move the
        // clock backwards. That case goes straight to the second run, which must start a child at
        // once.
        if (c.backoffMs > 0) {
            clock->advance(c.backoffMs - 1);
            EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"))), Kind::rateLimited);
            EXPECT_EQ(own.calls().size(), 1);
            clock->advance(1);
        }
        EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("poll"))), Kind::rateLimited);
        EXPECT_EQ(own.calls().size(), 2);   // the child ran again once the back-off was over
        // The count still rose: 2nd failure, and its hint decides again.
        EXPECT_THAT(log->messages(BreadcrumbLevel::error).last().toStdString(), ::testing::EndsWith("(attempt 2)"));
    }
}

TEST_F(SubprocessCLIClientTest, UnavailableBacksOffCallsBackOnceAndSharesTheCountWithRateLimits)
{
    scenario.set(QStringLiteral("feed"), {.stderrBytes = "UNAVAILABLE", .exitStatus = 1});
    auto client = makeClient();
    EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("feed"))), Kind::unavailable);
    EXPECT_EQ(unavailable(), QStringList{QStringLiteral("feed")});
    EXPECT_THAT(log->messages(BreadcrumbLevel::info),
                Contains(QStringLiteral("Command 'feed' unavailable (503) \u2014 backing off for 10s")));

    // Half of the 10 s step. The refusal repeats the kind that started the back-off, so the caller
    // sees unavailable again and not a rate limit.
    clock->advance(5000);
    EXPECT_EQ(clientErrorKind(runTool(*client, QStringLiteral("feed"))), Kind::unavailable);
    EXPECT_EQ(unavailable().size(), 1);   // inside the back-off: no child, no callback
    EXPECT_EQ(scenario.calls(QStringLiteral("feed")).size(), 1);

    // Two rate limits and then an unavailable failure: the third step, 40 s.
    auto fresh = makeClient();
    // The first client is still 5 s short of its end here, yet the new client starts the tool at
    // once and counts from zero.
    scenario.set(QStringLiteral("feed"), {.stderrBytes = "RATE_LIMITED", .exitStatus = 1});
    EXPECT_EQ(clientErrorKind(runTool(*fresh, QStringLiteral("feed"))), Kind::rateLimited);
    // Exactly the length of the first step, as the 20000 below is of the second. A shorter advance
    // would have the next run refused without a child, and the count would stay where it is.
    clock->advance(10000);
    EXPECT_EQ(clientErrorKind(runTool(*fresh, QStringLiteral("feed"))), Kind::rateLimited);
    clock->advance(20000);
    scenario.set(QStringLiteral("feed"), {.stderrBytes = "UNAVAILABLE", .exitStatus = 1});
    EXPECT_EQ(clientErrorKind(runTool(*fresh, QStringLiteral("feed"))), Kind::unavailable);
    EXPECT_EQ(log->messages(BreadcrumbLevel::info).last(),
              QStringLiteral("Command 'feed' unavailable (503) \u2014 backing off for 40s"));
}

TEST_F(SubprocessCLIClientTest, AMissingExecutableFailsWithoutTouchingTheBackOff)
{
    QFile notExecutable(home.path(QStringLiteral("quellix")));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\necho hi\n");
    notExecutable.close();
    // Without an execute permission the file is there but cannot be started, which must be told as
    // failedToStart just like a path with no file.
    notExecutable.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // Exactly one of the two expected errors is set in a case. No known location is reported by
    // the client itself; a location that cannot be started is reported by the launcher.
    struct Case {
        const char *name;
        std::optional<QString> binary;
        std::optional<Kind> clientError;
        std::optional<LaunchKind> launchError;
    };
    const Case cases[] = {
        {"no location", std::nullopt, Kind::binaryNotFound, std::nullopt},
        {"no file there", home.path(QStringLiteral("missing/quellix")), std::nullopt, LaunchKind::failedToStart},
        {"not executable", notExecutable.fileName(), std::nullopt, LaunchKind::failedToStart},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetObservations();
        auto client = makeClient(c.binary);
        // The second attempt is the check on the back-off: had the first failure been counted,
        // this one would come back as rateLimited or unavailable instead of the same error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto outcome = runTool(*client, QStringLiteral("identity-self-json"));
            EXPECT_EQ(clientErrorKind(outcome), c.clientError) << outcome.errorDescription();
            EXPECT_EQ(launchErrorKind(outcome), c.launchError) << outcome.errorDescription();
        }
        EXPECT_TRUE(scenario.calls().isEmpty());
        EXPECT_TRUE(log->lines().isEmpty());
    }
}

TEST_F(SubprocessCLIClientTest, AnOutputPastItsBoundFailsTheRunAndKillsTheChild)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
        QString failedChannel;   // empty: the run succeeds
    };
    // The bounds are inclusive and separate for the two outputs: 10485760 bytes of stdout pass and
    // 10485761 fail, and stderr does the same at 1048576. In the fourth case the tool also exits
    // with status 1, and the broken bound is still what gets reported.
    const Case cases[] = {
        {"10 MiB of stdout is allowed", {.stdoutFillBytes = 10 * MiB}, {}},
        {"1 MiB of stderr is allowed", {.stderrFillBytes = 1 * MiB}, {}},
        {"one byte more of stdout", {.stdoutFillBytes = 10 * MiB + 1}, QStringLiteral("stdout")},
        {"one byte more of stderr", {.stderrFillBytes = 1 * MiB + 1, .exitStatus = 1}, QStringLiteral("stderr")},
        {"a child that keeps going is killed", {.stdoutFillBytes = 11 * MiB, .hang = true}, QStringLiteral("stdout")},
        {"and so is one that ignores SIGTERM", {.stderrFillBytes = 2 * MiB, .hang = true, .ignoreTerm = true}, QStringLiteral("stderr")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetObservations();
        test::StandinScenario own;
        own.set(QStringLiteral("dump"), c.behaviour);
        auto client = makeClient();
        const auto outcome = runTool(*client, QStringLiteral("dump"));
        ASSERT_TRUE(outcome.finished);
        if (c.failedChannel.isEmpty()) {
            ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
            // The output is already decoded text, so its length equals the byte count only because
            // the filling gives one character per byte.
            EXPECT_EQ(outcome.value->size(), c.behaviour.stdoutFillBytes);
        } else {
            const auto error = outcome.errorAs<ProcessLaunchError>();
            ASSERT_TRUE(error) << outcome.errorDescription();
            EXPECT_EQ(error->kind(), LaunchKind::outputLimitExceeded);
            EXPECT_EQ(error->channel(), c.failedChannel);
            // Breaking a bound is a launcher error and not a failed command, so the client writes
            // no status line for it.
            EXPECT_TRUE(log->messages(BreadcrumbLevel::error).isEmpty());
        }
        ASSERT_EQ(own.calls().size(), 1);
        // Checked with no further waiting: the child has to be gone by the time the outcome is
        // delivered, even one that ignores SIGTERM and has to be killed.
        EXPECT_FALSE(test::processExists(own.calls().first().pid));
    }
}

TEST_F(SubprocessCLIClientTest, AHungChildNeitherFreezesTheEventLoopNorOutlivesItsTimeOut)
{
    scenario.set(QStringLiteral("hang"), {.stdoutBytes = "partial", .hang = true});
    auto client = makeClient();
    int ticks = 0;
    // Fires on the same thread that waits for the run. If waiting or launching blocked that
    // thread, the ticks would stop, and that is what the count below detects.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    QElapsedTimer elapsed;
    elapsed.start();
    // Long enough for the child to start and log itself even on a loaded machine.
    const auto outcome = runTool(*client, QStringLiteral("hang"), {}, RunControl::timeout(1500ms));
    EXPECT_EQ(launchErrorKind(outcome), LaunchKind::timedOut) << outcome.errorDescription();
    EXPECT_GE(elapsed.elapsed(), 1500);
    // Leaves 4.5 s after the limit for ending the child and for a slow machine. The lower bound
    // above shows that the run was not given up early.
    EXPECT_LT(elapsed.elapsed(), 6000);
    // 1500 ms at one tick per 10 ms gives about 150, so a third of that is asked for, to allow for
    // a loaded machine.
    EXPECT_GE(ticks, 50);   // the main thread kept running its timers
    ASSERT_EQ(scenario.calls().size(), 1);
    EXPECT_FALSE(test::processExists(scenario.calls().first().pid));
    EXPECT_EQ(ProcessLauncher::instance().liveChildren(), 0);
    EXPECT_TRUE(log->lines().isEmpty());   // a launcher failure: no log line, no back-off
    EXPECT_EQ(scenario.calls().size(), 1);
}

TEST_F(SubprocessCLIClientTest, CancellingEndsTheChildAndEscalatesToKillAfterTheGrace)
{
    struct Case {
        const char *name;
        bool ignoreTerm;
    };
    const Case cases[] = {{"ends on SIGTERM", false}, {"ignores SIGTERM", true}};
    ProcessLauncher &launcher = ProcessLauncher::instance();
    // The launcher is shared by the whole test process, so the grace is saved here and put back
    // after the loop. The shorter value only keeps the test quick.
    const auto grace = launcher.terminationGrace();
    launcher.setTerminationGrace(300ms);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::StandinScenario own;
        own.set(QStringLiteral("hang"), {.hang = true, .ignoreTerm = c.ignoreTerm});
        auto client = makeClient();
        std::stop_source stop;
        auto task = client->run(QStringLiteral("hang"), {}, RunControl::stoppable(stop.get_token()));
        // The child must be running before the stop is requested. Stopping earlier would test the
        // other path, at the end of this test, where no child is started at all.
        ASSERT_TRUE(own.waitForCalls(1));
        const qint64 pid = own.calls().first().pid;
        ASSERT_TRUE(test::processExists(pid));
        QElapsedTimer elapsed;
        elapsed.start();
        stop.request_stop();
        const auto outcome = test::awaitTask(std::move(task));
        EXPECT_EQ(launchErrorKind(outcome), LaunchKind::cancelled) << outcome.errorDescription();
        EXPECT_FALSE(test::processExists(pid));
        // A child that ignores SIGTERM can only end by SIGKILL, and that must not come before the
        // 300 ms of grace. No such bound applies to the other child, which may end at once.
        if (c.ignoreTerm)
            EXPECT_GE(elapsed.elapsed(), 300);
    }
    launcher.setTerminationGrace(grace);

    // A run cancelled before it starts never starts its child.
    std::stop_source early;
    early.request_stop();
    scenario.set(QStringLiteral("quick"), {.stdoutBytes = "x"});
    auto client = makeClient();
    EXPECT_EQ(launchErrorKind(runTool(*client, QStringLiteral("quick"), {}, RunControl::stoppable(early.get_token()))),
              LaunchKind::cancelled);
    // The cases above used scenarios of their own, so any call recorded here could only come from
    // the run that was cancelled in advance.
    EXPECT_TRUE(scenario.calls().isEmpty());
}

TEST_F(SubprocessCLIClientTest, TwoHungChildrenDoNotStopAThirdRun)
{
    scenario.set(QStringLiteral("hang"), {.hang = true});
    scenario.set(QStringLiteral("quick"), {.stdoutBytes = "done"});
    auto client = makeClient();
    // One source per run, so that either can be stopped without the other.
    std::stop_source first;
    std::stop_source second;
    auto a = client->run(QStringLiteral("hang"), {}, RunControl::stoppable(first.get_token()));
    auto b = client->run(QStringLiteral("hang"), {}, RunControl::stoppable(second.get_token()));
    // Both must be known to run before the third starts; otherwise the third could finish first
    // and the count of live children would prove nothing.
    ASSERT_TRUE(scenario.waitForCalls(2));

    const auto third = runTool(*client, QStringLiteral("quick"));
    ASSERT_TRUE(third.ok()) << third.errorDescription();
    EXPECT_EQ(*third.value, QStringLiteral("done"));
    // The quick tool has already left the count by the time its outcome arrives, so only the two
    // hung ones remain.
    EXPECT_EQ(ProcessLauncher::instance().liveChildren(), 2);

    first.request_stop();
    second.request_stop();
    EXPECT_EQ(launchErrorKind(test::awaitTask(std::move(a))), LaunchKind::cancelled);
    EXPECT_EQ(launchErrorKind(test::awaitTask(std::move(b))), LaunchKind::cancelled);
    for (const test::StandinCall &call : scenario.calls(QStringLiteral("hang")))
        EXPECT_FALSE(test::processExists(call.pid));
}

TEST_F(SubprocessCLIClientTest, TerminatingAllAtQuitLeavesNoChildRunning)
{
    scenario.set(QStringLiteral("hang"), {.hang = true});
    auto client = makeClient();
    auto task = client->run(QStringLiteral("hang"), {});   // no time-out of its own
    ASSERT_TRUE(scenario.waitForCalls(1));
    const qint64 pid = scenario.calls().first().pid;

    // Works without the event loop: nothing awaits the task at this point, and the child is still
    // gone when the call returns.
    ProcessLauncher::instance().terminateAll();
    EXPECT_FALSE(test::processExists(pid));   // reaped before terminateAll returns
    EXPECT_EQ(ProcessLauncher::instance().liveChildren(), 0);
    // The run was never asked to stop through its own control, but a run ended this way reports
    // the same kind as a cancelled one. Awaiting it afterwards lets the task finish before the
    // client goes.
    EXPECT_EQ(launchErrorKind(test::awaitTask(std::move(task))), LaunchKind::cancelled);
}

namespace readcount {

// The observer is a plain function pointer and cannot carry any state, so what it records has to
// live outside the test. The lock allows reads to be reported from another thread.
std::mutex readLock;
std::set<pid_t> readPids;

void recordRead(pid_t pid)
{
    std::lock_guard lock(readLock);
    readPids.insert(pid);
}

} // namespace readcount

// Ending a run reads the entries of the run's own processes only, never the rest of the
// machine's: with many unrelated processes running (started before the runs), none of theirs
// is read, whatever the run started and however it ends.
TEST_F(SubprocessCLIClientTest, EndingARunEndsEverythingTheToolStartedAndReadsNoOtherProcess)
{
    // These give the negative check something to catch: a launcher that searched the whole process
    // table for descendants would have to read their entries too.
    std::vector<pid_t> unrelated;
    for (int i = 0; i < 150; ++i) {
        pid_t pid = 0;
        // posix_spawnp takes an array of pointers to non-const characters, so the arguments are
        // writable arrays and not literals.
        char sleepName[] = "sleep";
        char duration[] = "120";
        char *const argv[] = {sleepName, duration, nullptr};
        ASSERT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
        unrelated.push_back(pid);
    }
    // Runs on every way out from here on, a failing ASSERT included. The wait after the kill is
    // needed because these are the test's own children and would stay behind as zombies.
    const auto endUnrelated = qScopeGuard([&] {
        for (const pid_t pid : unrelated) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(unrelated.begin(), unrelated.end(), [](pid_t pid) {
        return test::processExists(pid);
    }); }, 10s));

    // The tool wraps another program, which holds the tool's output pipes; in the second
    // kind that program ignores SIGTERM, so the tool goes and leaves it holding the pipes; in
    // the last kinds it has left the tool's group for a session of its own.
    struct Case {
        const char *name;
        Ending ending;
        bool grandchildIgnoresTerm;
        LaunchKind expected;
        bool newSession = false;
    };
    // The three things varied are how the run ends, whether the inner program ignores SIGTERM, and
    // whether it has a session of its own. Signalling the tool's process group does not reach a
    // program in another session, so those cases need it to be found through its parentage.
    const Case cases[] = {
        {"cancel", Ending::cancel, false, LaunchKind::cancelled},
        {"cancel, SIGTERM ignored below", Ending::cancel, true, LaunchKind::cancelled},
        {"time-out", Ending::timeOut, false, LaunchKind::timedOut},
        {"time-out, SIGTERM ignored below", Ending::timeOut, true, LaunchKind::timedOut},
        {"output bound", Ending::outputBound, false, LaunchKind::outputLimitExceeded},
        {"output bound, SIGTERM ignored below", Ending::outputBound, true, LaunchKind::outputLimitExceeded},
        {"quit", Ending::quit, false, LaunchKind::cancelled},
        {"quit, SIGTERM ignored below", Ending::quit, true, LaunchKind::cancelled},
        {"cancel, child in a session of its own", Ending::cancel, false, LaunchKind::cancelled, true},
        {"time-out, child in a session of its own ignoring SIGTERM", Ending::timeOut, true, LaunchKind::timedOut, true},
        {"output bound, child in a session of its own", Ending::outputBound, false, LaunchKind::outputLimitExceeded, true},
        {"quit, child in a session of its own ignoring SIGTERM", Ending::quit, true, LaunchKind::cancelled, true},
    };
    ProcessLauncher &launcher = ProcessLauncher::instance();
    const auto grace = launcher.terminationGrace();
    // Applied per run when it is ended, so with the default grace the cases that ignore SIGTERM
    // would make the whole table much slower.
    launcher.setTerminationGrace(300ms);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const test::StandinBehaviour behaviour{.hang = true, .grandchild = true,
                                               .grandchildIgnoresTerm = c.grandchildIgnoresTerm,
                                               .grandchildNewSession = c.newSession};
        // A time-out counts from the launch: on a loaded machine the tool may not have started
        // its program by then, and the run is tried again with twice the time.
        std::optional<test::StandinScenario> own;
        // Declared after the scenario so that it is destroyed before it: the run depends on the
        // scenario's files and must go first.
        std::optional<WrappedRun> started;
        for (auto timeout = std::chrono::milliseconds(3000);; timeout *= 2) {
            own.emplace();
            started.emplace(startWrappedRun(*own, c.ending, behaviour, timeout));
            // Retries are for time-outs only, at 3, 6, 12, 24 and 48 s, the last being taken
            // whatever it gives. Other endings wait for the start without a limit on the run, so
            // trying again would add nothing. A run given up here is ended before the next
            // scenario replaces its own.
            if (started->call.grandchildPid > 0 || c.ending != Ending::timeOut || timeout >= 48s)
                break;
            (void)endWrappedRun(*started, c.ending);
        }
        WrappedRun &run = *started;
        const test::StandinCall call = run.call;
        // Everything below compares against this process id, and signalling id 0 would reach the
        // test's own process group, so the case must stop here without one.
        ASSERT_GT(call.grandchildPid, 0);
        {
            // Emptied before the observer is installed, so that the set holds only reads made
            // while this run was being ended and none from the previous case.
            std::lock_guard lock(readcount::readLock);
            readcount::readPids.clear();
        }
        processtree::readObserver = &readcount::recordRead;
        const auto outcome = endWrappedRun(run, c.ending);
        // Removed before the set is copied, so later reads by other code do not mix with this
        // case.
        processtree::readObserver = nullptr;
        std::set<pid_t> read;
        {
            std::lock_guard lock(readcount::readLock);
            read = readcount::readPids;
        }
        EXPECT_EQ(launchErrorKind(outcome), c.expected) << outcome.errorDescription();
        // Guards the check that follows: if the observer were never called, the set would be empty
        // and finding no unrelated process in it would mean nothing.
        EXPECT_TRUE(read.count(pid_t(call.pid)) > 0) << "the run's own process is read";
        const auto others = std::count_if(unrelated.begin(), unrelated.end(), [&read](pid_t pid) { return read.count(pid) > 0; });
        EXPECT_EQ(others, 0) << "entries read: " << read.size();
        std::printf("%s: %zu processes' entries read, %lld of them unrelated\n", c.name, read.size(), static_cast<long long>(others));
        EXPECT_FALSE(test::processExists(call.pid));
        EXPECT_FALSE(test::processExists(call.grandchildPid));
        // Reached with a live process only when the check above has already failed; it keeps the
        // leftover from disturbing the next cases.
        if (test::processExists(call.grandchildPid))
            ::kill(pid_t(call.grandchildPid), SIGKILL);
    }
    launcher.setTerminationGrace(grace);
}

TEST_F(SubprocessCLIClientTest, ANormalExitEndsNothingTheToolLeftBehind)
{
    // The program the tool left running still holds the output pipes; the run ends anyway.
    scenario.set(QStringLiteral("detach"), {.stdoutBytes = "ok", .grandchild = true});
    auto client = makeClient();
    QElapsedTimer elapsed;
    elapsed.start();
    const auto outcome = runTool(*client, QStringLiteral("detach"));
    ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    EXPECT_EQ(*outcome.value, QStringLiteral("ok"));
    // Waiting for the output pipes to close would mean waiting for the inner program, which lives
    // until it gets a signal. The run has to end on the tool's own exit instead.
    EXPECT_LT(elapsed.elapsed(), 10000);
    ASSERT_EQ(scenario.calls().size(), 1);
    const qint64 left = scenario.calls().first().grandchildPid;
    ASSERT_GT(left, 0);
    // A normal exit must leave this process alone, unlike the endings in the test before. Nobody
    // else will end it, so the test kills it once this is checked.
    EXPECT_TRUE(test::processExists(left));
    ::kill(pid_t(left), SIGKILL);
}

// Tool runs cost the guardian nothing while the app lives: it is not woken, however many runs
// start and end (it learns of them only from the shared table, and only once the app died).
TEST_F(SubprocessCLIClientTest, ToolRunsDoNotWakeTheGuardian)
{
    scenario.set(QStringLiteral("quick"), {.stdoutBytes = "ok"});
    auto client = makeClient();
    ASSERT_TRUE(runTool(*client, QStringLiteral("quick")).ok());   // the guardian starts with a first run
    const qint64 guardian = ProcessLauncher::instance().guardianProcessId();
    ASSERT_GT(guardian, 0);
    // Each time the guardian is woken it is switched to and away from: its context switches.
    const auto switches = [guardian] {
        QFile status(QStringLiteral("/proc/%1/status").arg(guardian));
        // Stays -1 if the file cannot be opened. Otherwise the sum is one too low, so counts of 12
        // and 3 give 14; that cancels out because results are only compared with one another.
        qint64 total = -1;
        if (!status.open(QIODevice::ReadOnly))
            return total;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Both names are needed: the second contains the first but does not begin with it, so
            // one prefix test would miss half of the switches.
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return total;
    };
    // Settled: waiting in recv() with no change for a while.
    qint64 before = switches();
    ASSERT_TRUE(test::waitUntil([&] {
        // The pause makes two readings mean something; taken back to back they would agree even
        // while the guardian is still busy starting up.
        std::this_thread::sleep_for(200ms);
        const qint64 now = switches();
        // Stores the new reading and compares it with the one it replaces, so neighbours are
        // compared: readings of 40, 43, 43 settle on the third. It also leaves the settled value
        // in place as the baseline for the check after the runs.
        return std::exchange(before, now) == now;
    }, 10s));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(runTool(*client, QStringLiteral("quick")).ok());
    EXPECT_EQ(switches(), before);
    // The switches were read for this one process id, so they describe the launcher's guardian
    // only if it is still the same process.
    EXPECT_EQ(ProcessLauncher::instance().guardianProcessId(), guardian);
}

// The app killed by SIGKILL (it can end nothing itself) with ten runs of every kind in flight:
// whatever it started ends, the guardian that ends it included.
TEST_F(SubprocessCLIClientTest, NothingTheAppStartedOutlivesItsKill)
{
    struct RunKind {
        const char *name;
        QString subcommand;
        test::StandinBehaviour behaviour;
    };
    // The names of the subcommands have to differ, because the recorded calls are sorted back into
    // kinds by their first argument.
    const RunKind kinds[] = {
        {"hung tool", QStringLiteral("hung"), {.hang = true}},
        {"tool ignoring SIGTERM", QStringLiteral("term-ignoring"), {.hang = true, .ignoreTerm = true}},
        {"wrapper with a foreground child", QStringLiteral("wrapper"), {.hang = true, .grandchild = true}},
        {"detached grandchild", QStringLiteral("detaching"), {.hang = true, .grandchild = true, .grandchildDetached = true}},
        {"child in a session of its own", QStringLiteral("own-session"),
         {.hang = true, .grandchild = true, .grandchildNewSession = true}},
        {"child in a session of its own ignoring SIGTERM", QStringLiteral("own-session-term-ignoring"),
         {.hang = true, .grandchild = true, .grandchildIgnoresTerm = true, .grandchildNewSession = true}},
        {"detached grandchild in a session of its own", QStringLiteral("detached-session"),
         {.hang = true, .grandchild = true, .grandchildDetached = true, .grandchildNewSession = true}},
    };
    constexpr int runs = 10;
    // The helper gets the tool's path, then the number of runs per kind, then the subcommands to
    // run.
    QStringList arguments{test::StandinScenario::executable(), QString::number(runs)};
    for (const RunKind &kind : kinds) {
        scenario.set(kind.subcommand, kind.behaviour);
        arguments.append(kind.subcommand);
    }
    // A separate process plays the app, since the test has to survive the SIGKILL to look at what
    // is left.
    QProcess app;
    app.start(QStringLiteral(QUELLIX_LAUNCHER_HELPER), arguments);
    ASSERT_TRUE(app.waitForStarted());
    // 70 runs of a sanitised tool and their children start slowly on a busy machine: the waits
    // end as soon as all have started, and allow minutes for it.
    const bool allStarted = scenario.waitForCalls(runs * int(std::size(kinds)), 4min);
    // The answers of both waits are only stored, and asserted after the kill, so that a failed
    // wait does not leave the function while the helper and its runs are still going.
    const bool said = test::waitUntil([&] { return app.canReadLine(); }, 1min);
    const QByteArray line = said ? app.readLine().trimmed() : QByteArray();
    app.kill();   // SIGKILL: the app gets no chance to end anything itself
    app.waitForFinished();
    ASSERT_TRUE(allStarted);
    ASSERT_TRUE(line.startsWith("guardian ")) << line.toStdString();
    // Skips the nine characters of "guardian " including the space, so "guardian 4711" gives 4711.
    // Anything that is not a number gives 0, which the next check refuses.
    const qint64 guardian = line.mid(9).toLongLong();
    EXPECT_GT(guardian, 0);

    QMap<QString, QList<qint64>> started;
    // The ids come from what the tools wrote down, because the helper that started them can no
    // longer be asked. Kinds without an inner program report no second id, so a hung tool adds one
    // process per run and a wrapper adds two.
    for (const test::StandinCall &call : scenario.calls()) {
        started[call.args.first()].append(call.pid);
        if (call.grandchildPid > 0)
            started[call.args.first()].append(call.grandchildPid);
    }
    const auto left = [](const QList<qint64> &pids) {
        return int(std::count_if(pids.begin(), pids.end(), [](qint64 pid) { return test::processExists(pid); }));
    };
    // The grace period (2 s) for SIGTERM, then SIGKILL; ends as soon as nothing is left.
    test::waitUntil([&] {
        // The guardian counts as one more process to wait for: it must finish the others and then
        // leave as well.
        int total = test::processExists(guardian) ? 1 : 0;
        for (const QList<qint64> &pids : std::as_const(started))
            total += left(pids);
        return total == 0;
    }, 2min);
    for (const RunKind &kind : kinds) {
        // The wait above does not fail the test by itself. Counting again per kind shows which
        // sort of process survived and how many of them.
        const int count = left(started.value(kind.subcommand));
        std::printf("processes left after the app's SIGKILL, %d runs of %s: %d of %lld\n", runs, kind.name, count,
                    static_cast<long long>(started.value(kind.subcommand).size()));
        EXPECT_EQ(count, 0) << kind.name;
    }
    EXPECT_FALSE(test::processExists(guardian));
    // Comes after the checks so that it cannot hide a failure; it only keeps survivors from
    // outliving the test.
    for (const QList<qint64> &pids : std::as_const(started)) {
        for (const qint64 pid : pids) {
            if (test::processExists(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
}

TEST_F(SubprocessCLIClientTest, StandardErrorIsLoggedMaskedOnEveryRunAndWithheldForTheSessionToken)
{
    // One secret in four shapes: a JSON value, a query parameter, a bearer header and a one-time
    // code. The status 401 at the end is ordinary text and must come through unmasked.
    const QByteArray secretText = R"(warning: {"accessToken":"tok-123"} refresh?token=tok-123 Bearer tok-123 otp=7123 (status 401))";
    struct Case {
        const char *name;
        QString subcommand;
        int exitStatus;
        QString line;
    };
    // A mask has as many stars as the secret has characters, seven for tok-123 and four for 7123.
    // For the session token's subcommand no part of the text is logged, not even a masked one.
    const Case cases[] = {
        {"successful run", QStringLiteral("cmd"), 0,
         QStringLiteral(R"(CLI stderr: warning: {"accessToken":"*******"} refresh?token=******* Bearer ******* otp=**** (status 401))")},
        {"failed run", QStringLiteral("cmd"), 4,
         QStringLiteral(R"(CLI stderr: warning: {"accessToken":"*******"} refresh?token=******* Bearer ******* otp=**** (status 401))")},
        {"the session token's run", QStringLiteral("issue-session-token-json"), 1, QStringLiteral("CLI stderr: (withheld)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetObservations();
        scenario.set(c.subcommand, {.stdoutBytes = "{}", .stderrBytes = secretText, .exitStatus = c.exitStatus});
        auto client = makeClient();
        const auto outcome = runTool(*client, c.subcommand);
        EXPECT_EQ(outcome.ok(), c.exitStatus == 0) << outcome.errorDescription();
        EXPECT_THAT(log->messages(BreadcrumbLevel::debug), Contains(c.line));
        // Looks at lines of every level, not just debug, since a failed run also writes error
        // lines in which the text could turn up.
        for (const test::LoggedLine &line : log->lines()) {
            EXPECT_FALSE(line.message.contains(QStringLiteral("tok-123"))) << line.message.toStdString();
            EXPECT_FALSE(line.message.contains(QStringLiteral("7123"))) << line.message.toStdString();
        }
    }
}

TEST_F(SubprocessCLIClientTest, TheAccountHomeComesFromTheUserDatabaseNotFromHOME)
{
    // The lookup itself, with the tests' override lifted for this test only. Nothing is read
    // from or written to that folder: only its path is compared.
    ScopedEnv appHome("HOME", QFile::encodeName(home.path(QStringLiteral("not-the-account"))));
    // An empty override switches the redirection off. It is set back right after the run and
    // before the first ASSERT, so a failure cannot leave later tests working in the real home
    // folder.
    quellix::testing::overrideHomeDirectory({});
    const QString real = HomeDirectory::real();
    scenario.set(QStringLiteral("custom-cmd"), {.stdoutBytes = "ok"});
    auto client = makeClient();
    const bool ran = runTool(*client, QStringLiteral("custom-cmd")).ok();
    quellix::testing::overrideHomeDirectory(home.home());

    // The expected value is taken straight from the user database, independently of the code under
    // test. The entry lies in storage owned by the C library, so it is used at once and not freed.
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(real, QString::fromLocal8Bit(entry->pw_dir));
    EXPECT_NE(real, home.path(QStringLiteral("not-the-account")));
    ASSERT_TRUE(ran);
    ASSERT_EQ(scenario.calls().size(), 1);
    EXPECT_EQ(scenario.calls().first().home, real);
}

TEST(ProcessLaunchErrorText, AProgramPathIsNamedAsItIs)
{
    // A path may hold a percent sign followed by a digit; it is never read as a format.
    const ProcessLaunchError error =
        ProcessLaunchError::outputLimitExceeded(QStringLiteral("/home/a%2b/tool"), QStringLiteral("stdout"), 64);
    // With chained QString::arg calls the "%2" in the path would become a placeholder itself, and
    // the channel or the number would be put into the middle of the path.
    EXPECT_EQ(error.description(), QStringLiteral("/home/a%2b/tool wrote more than 64 bytes to stdout"));
}
