// The real executable against the tool stand-in and the private session's keyring: a second
// launch hands its link to the running app or, when it cannot, stops without touching anything;
// a link that starts the app is shown once the launch is done; quitting ends every child of the
// tool and removes the investigations cache; a killed app leaves no process behind.
#include "account/KeychainProfileHelper.h"
#include "support/AwaitTask.h"
#include "support/JsonFixtures.h"
#include "support/StandinScenario.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class DesktopBinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("REQUIRE_SESSION_BUS") != "1"_L1)
            GTEST_SKIP() << "runs only on the private bus of scripts/with-session.sh";
        ASSERT_TRUE(root.isValid());
        for (const QString &folder : {u"home"_s, u"config/Quellix"_s, u"state"_s, u"run"_s})
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
        QFile::setPermissions(root.filePath(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Past onboarding, in notch mode.
        QSettings settings(root.filePath(u"config/Quellix/QuellixDesktop.conf"_s), QSettings::IniFormat);
        settings.setValue(u"SetupCompleted"_s, true);
        settings.setValue(u"UIMode"_s, u"notch"_s);
        settings.sync();
        KeychainProfileHelper::testing::resetCache();
        ASSERT_TRUE(test::awaitTask(KeychainProfileHelper::async::saveProfile(u"demo-key"_s)).ok());
    }

    void TearDown() override
    {
        for (QProcess *app : {&first, &second}) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(120000);
            }
        }
        if (!IsSkipped())
            test::awaitTask(KeychainProfileHelper::async::deleteCredentials());
    }

    void start(QProcess &app, const QStringList &arguments = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QUELLIX_DESKTOP_HOME"_s, root.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
        environment.insert(u"XDG_STATE_HOME"_s, root.filePath(u"state"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
        // Quitting while a tool run hangs leaves the tasks that awaited it suspended for good
        // (the event loop that would resume them has ended); the process end reclaims their
        // frames, which a sanitised build would otherwise report as leaks and turn into the exit
        // status this test checks.
        const QString sanitizer = environment.value(u"ASAN_OPTIONS"_s);
        environment.insert(u"ASAN_OPTIONS"_s, (sanitizer.isEmpty() ? QString() : sanitizer + u":"_s) + u"detect_leaks=0"_s);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(channels);
        app.start(QStringLiteral(QUELLIX_DESKTOP_BINARY), arguments);
        ASSERT_TRUE(app.waitForStarted(120000));
    }

    // The stand-in was asked `subcommand` (with `args` after it, when given).
    bool waitForCall(const QString &subcommand, const QStringList &args = {}, std::chrono::milliseconds limit = 2min)
    {
        return test::waitUntil(
            [&] {
                for (const test::StandinCall &call : scenario.calls(subcommand)) {
                    if (args.isEmpty() || call.args.mid(1) == args)
                        return true;
                }
                return false;
            },
            limit);
    }

    QTemporaryDir root;
    test::StandinScenario scenario;
    QProcess first;
    QProcess second;
};

TEST_F(DesktopBinaryTest, SecondLaunchHandsItsLinkToTheRunningApp)
{
    const QString id = u"01HINC0000000000000000MINI"_s;
    scenario.set(u"app-state-json"_s,
                 {.stdoutBytes = "{\"incident\":" + test::readFixture(u"incidents/incident-minimal.json"_s) + "}"});
    start(first);
    ASSERT_TRUE(waitForCall(u"identity-self-json"_s)); // the first app runs its launch

    start(second, {u"quellix://pin?inc="_s + id});
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(waitForCall(u"pin-incident-json"_s, {id}));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(DesktopBinaryTest, QuitEndsEveryChildAndRemovesTheInvestigations)
{
    const QString tool = root.filePath(u"home/.quellix"_s);
    ASSERT_TRUE(QDir().mkpath(tool + u"/invs/case-1"_s));
    scenario.set(u"identity-self-json"_s, {.hang = true});
    start(first);
    ASSERT_TRUE(waitForCall(u"identity-self-json"_s));
    const qint64 hungChild = scenario.calls(u"identity-self-json"_s).first().pid;
    ASSERT_TRUE(test::processExists(hungChild));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !test::processExists(hungChild); }, 2min));
    EXPECT_FALSE(QFileInfo::exists(tool + u"/invs"_s));
    EXPECT_TRUE(QFileInfo(tool + u"/quellix"_s).isSymLink()); // the rest of the tool's folder stays
}

// A later launch that the running app cannot take (too long, or the app does not answer) says
// why on standard error and exits: it never becomes a second app with its own tray icon and
// polling, and never removes what the running app owns. A link it said was not taken is never
// carried out, also when the stopped app resumes and finds it waiting.
TEST_F(DesktopBinaryTest, AFailedHandOffStartsNoSecondApp)
{
    const QString investigations = root.filePath(u"home/.quellix/invs"_s);
    start(first);
    ASSERT_TRUE(waitForCall(u"identity-self-json"_s));
    ASSERT_TRUE(QDir().mkpath(investigations + u"/case-1"_s));

    struct Case {
        const char *name;
        bool firstStopped;
        QString link;
        QByteArray reason;
    };
    const Case cases[] = {
        {"a link over the message bound", false, u"quellix://show?inc="_s + QString(100 * 1024, u'x'), "too long"},
        {"the running app does not answer", true, u"quellix://pin?inc=01HINC0000000000000000LATE"_s,
         "did not answer within 5 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.firstStopped)
            ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
        start(second, {c.link}, QProcess::SeparateChannels);
        QElapsedTimer elapsed;
        elapsed.start();
        // Its hand-off waits 5 s at most; a sanitised build on a busy machine starts slowly.
        const bool ended = second.waitForFinished(120000);
        if (c.firstStopped)
            ::kill(pid_t(first.processId()), SIGCONT);
        ASSERT_TRUE(ended) << "the second launch went on as an app of its own";
        EXPECT_LT(elapsed.elapsed(), 30000);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1);
        const QByteArray error = second.readAllStandardError();
        EXPECT_TRUE(error.contains("quellix-desktop: not started: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_TRUE(QFileInfo::exists(investigations + u"/case-1"_s));
        if (c.firstStopped)
            EXPECT_FALSE(waitForCall(u"pin-incident-json"_s, {u"01HINC0000000000000000LATE"_s}, 3s));
    }
}

// A link given to the app's own start runs once the launch has built what it needs.
TEST_F(DesktopBinaryTest, ALinkThatStartsTheAppIsShown)
{
    const QString id = u"01HINC0000000000000000MINI"_s;
    scenario.set(u"app-state-json"_s,
                 {.stdoutBytes = "{\"incident\":" + test::readFixture(u"incidents/incident-minimal.json"_s) + "}"});
    start(first, {u"quellix://show?inc="_s + id});
    EXPECT_TRUE(waitForCall(u"app-state-json"_s, {u"--incident-id"_s, id}));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The app killed by SIGKILL while a tool run of each kind is in flight: every process the run
// started ends, in the run's group or in a session of its own, and so does the guardian that
// ended them.
TEST_F(DesktopBinaryTest, NothingTheAppStartedOutlivesItsKill)
{
    struct RunKind {
        const char *name;
        test::StandinBehaviour behaviour;
    };
    const RunKind kinds[] = {
        {"hung tool", {.hang = true}},
        {"tool ignoring SIGTERM", {.hang = true, .ignoreTerm = true}},
        {"wrapper with a foreground child", {.hang = true, .grandchild = true}},
        {"detached grandchild", {.hang = true, .grandchild = true, .grandchildDetached = true}},
        {"child in a session of its own", {.hang = true, .grandchild = true, .grandchildNewSession = true}},
        {"detached grandchild in a session of its own",
         {.hang = true, .grandchild = true, .grandchildDetached = true, .grandchildNewSession = true}},
    };
    // The app's children whose executable is the guardian.
    const auto guardianOf = [](qint64 app) -> qint64 {
        const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            QFile stat(u"/proc/"_s + entry + u"/stat"_s);
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == app
                && QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget().endsWith(u"quellix-desktop-guardian"_s))
                return entry.toLongLong();
        }
        return 0;
    };
    for (const RunKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        scenario.set(u"identity-self-json"_s, kind.behaviour);
        const qsizetype before = scenario.calls(u"identity-self-json"_s).size();
        start(first);
        ASSERT_TRUE(test::waitUntil([&] { return scenario.calls(u"identity-self-json"_s).size() > before; }, 2min));
        const qint64 guardian = guardianOf(first.processId());
        EXPECT_GT(guardian, 0);

        ::kill(pid_t(first.processId()), SIGKILL);
        first.waitForFinished(120000);
        // Every run this app started, not only the first one seen: a retry started meanwhile is
        // as much the app's as the first.
        QList<qint64> started;
        for (const test::StandinCall &run : scenario.calls(u"identity-self-json"_s).mid(before)) {
            started.append(run.pid);
            if (run.grandchildPid > 0)
                started.append(run.grandchildPid);
        }
        const auto left = [&] {
            return int(std::count_if(started.begin(), started.end(), [](qint64 pid) { return test::processExists(pid); }));
        };
        // The guardian's grace period (2 s) for SIGTERM, then SIGKILL.
        test::waitUntil([&] { return left() == 0 && !test::processExists(guardian); }, 2min);
        std::printf("processes left after the app's SIGKILL with a %s in flight: %d of %lld\n", kind.name, left(),
                    static_cast<long long>(started.size()));
        EXPECT_EQ(left(), 0);
        EXPECT_FALSE(guardian > 0 && test::processExists(guardian));
        for (const qint64 pid : started) {
            if (test::processExists(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
}

// SIGTERM (a session logging out) or SIGINT ends the app within 2 s whatever tool runs are in
// flight (hung ones, one ignoring SIGTERM, one whose child sits in a session of its own ignoring
// SIGTERM), early in the start or with the runs under way; the process guardian then ends
// every process of those runs, and nothing the app started is left.
TEST_F(DesktopBinaryTest, TheAppEndsWithinTwoSecondsOfSIGTERMWithRunsInFlight)
{
    struct Case {
        const char *name;
        int signal;
        std::chrono::milliseconds after;   // after the start; 0: once the runs are under way
    };
    const Case cases[] = {
        {"SIGTERM 0.3 s after the start", SIGTERM, 300ms},
        {"SIGTERM with the runs under way", SIGTERM, 0ms},
        {"SIGINT with the runs under way", SIGINT, 0ms},
    };
    scenario.set(u"identity-self-json"_s, {.hang = true, .ignoreTerm = true});
    scenario.set(u"app-state-json"_s,
                 {.hang = true, .grandchild = true, .grandchildIgnoresTerm = true, .grandchildNewSession = true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = scenario.calls().size();
        start(first);
        if (c.after.count() > 0)
            QThread::msleep(c.after.count());
        else
            ASSERT_TRUE(test::waitUntil([&] { return scenario.calls(u"app-state-json"_s).size() > 0
                                                     && scenario.calls().size() - before >= 2; }, 30s));
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(pid_t(first.processId()), c.signal);
        const bool ended = first.waitForFinished(10000);
        const qint64 took = elapsed.elapsed();
        std::printf("%s: ended after %lld ms\n", c.name, static_cast<long long>(took));
        EXPECT_TRUE(ended);
        EXPECT_LT(took, 2000);
        // A signal that comes before main() runs (the loading of the executable and its
        // libraries takes a while on a busy machine) ends it by the signal's own default,
        // before anything was started; from main() on it is caught and the quit is normal.
        if (first.exitStatus() == QProcess::CrashExit)
            EXPECT_EQ(first.exitCode(), c.signal) << "ended by another signal";
        else
            EXPECT_EQ(first.exitCode(), 0);

        QList<qint64> started;
        for (const test::StandinCall &run : scenario.calls().mid(before)) {
            started.append(run.pid);
            if (run.grandchildPid > 0)
                started.append(run.grandchildPid);
        }
        const auto left = [&] {
            return int(std::count_if(started.begin(), started.end(), [](qint64 pid) { return test::processExists(pid); }));
        };
        // The guardian's grace period (2 s) for SIGTERM, then SIGKILL.
        test::waitUntil([&] { return left() == 0; }, 15s);
        EXPECT_EQ(left(), 0) << "of " << started.size();
        for (const qint64 pid : started) {
            if (test::processExists(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }
}

} // namespace
