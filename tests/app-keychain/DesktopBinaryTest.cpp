// The real executable against the tool stand-in and the private session's keyring: a second
// launch hands its link to the running app, and quitting ends every child of the tool and removes
// the investigations cache.
#include "account/KeychainProfileHelper.h"
#include "support/AwaitTask.h"
#include "support/JsonFixtures.h"
#include "support/StandinScenario.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
                app->waitForFinished(5000);
            }
        }
        if (!IsSkipped())
            test::awaitTask(KeychainProfileHelper::async::deleteCredentials());
    }

    void start(QProcess &app, const QStringList &arguments = {})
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
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUELLIX_DESKTOP_BINARY), arguments);
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // The stand-in was asked `subcommand` (with `args` after it, when given).
    bool waitForCall(const QString &subcommand, const QStringList &args = {}, std::chrono::milliseconds limit = 20s)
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
    ASSERT_TRUE(second.waitForFinished(15000));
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
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !test::processExists(hungChild); }, 5s));
    EXPECT_FALSE(QFileInfo::exists(tool + u"/invs"_s));
    EXPECT_TRUE(QFileInfo(tool + u"/quellix"_s).isSymLink()); // the rest of the tool's folder stays
}

} // namespace
