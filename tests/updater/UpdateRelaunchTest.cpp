// A whole update of an installed test build in its own processes: the installed build (1.0.0)
// reads the local HTTPS feed, downloads and verifies 2.0.0, puts it in place of its installation
// folder, relaunches it and quits; the relaunched build starts only after the first one ended
// and finds the relaunch marker. Killed with SIGKILL right at the exchange, it leaves a runnable
// installation and no marker: the next start is an ordinary one.
#include "support/AwaitTask.h"
#include "support/FolderSnapshot.h"
#include "support/StandinScenario.h"
#include "updater/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The installed executable: a launcher that runs the test build with its installation folder.
QByteArray launcher()
{
    return "#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")/..\" && pwd)\nQUELLIX_TEST_INSTALLATION=\"$here\" exec '"
        + QFile::encodeName(QStringLiteral(QUELLIX_UPDATE_TEST_BUILD)) + "' \"$@\"\n";
}

QList<QJsonObject> reportLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

class UpdateRelaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.setupError().toStdString();
        const QByteArray archive = test::tarArchive(test::installationEntries(u"2.0.0"_s, key.publicKeyBase64(), launcher()));
        server.serve(u"/files/2.0.0.tar.gz"_s, {200, archive, {}});
        server.serve(u"/feeds/appcast.xml"_s,
                     {200, test::feedDocument({{u"2.0.0"_s, u"/files/2.0.0.tar.gz"_s, key.sign(archive), archive.size()}}), {}});

        QFile ca(root.filePath(u"ca.pem"_s));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(server.certificate().toPem());
        ca.close();
        {
            QSettings preferences(preferencesPath(), QSettings::IniFormat);
            preferences.setValue(u"UpdateFeedFolderURL"_s, server.url(u"/feeds/"_s).toString());
        }

        environment = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"home", "config", "cache", "state"})
            QDir().mkpath(root.filePath(QString::fromLatin1(folder)));
        environment.insert(u"HOME"_s, root.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, root.filePath(u"cache"_s));
        environment.insert(u"XDG_STATE_HOME"_s, root.filePath(u"state"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QUELLIX_TEST_REPORT"_s, root.filePath(u"report.jsonl"_s));
        environment.insert(u"QUELLIX_TEST_CA"_s, root.filePath(u"ca.pem"_s));
        environment.remove(u"QUELLIX_DESKTOP_RELAUNCH_AFTER"_s);
    }

    // Installs 1.0.0, with `extraFiles` more files in its library folder.
    void install(int extraFiles = 0)
    {
        QList<test::ArchiveEntry> entries = test::installationEntries(u"1.0.0"_s, key.publicKeyBase64(), launcher());
        for (int i = 0; i < extraFiles; ++i)
            entries.append({"lib/quellix-desktop/part-" + QByteArray::number(i), test::ArchiveEntry::Type::file, "x", 0644});
        test::writeTree(installation, entries);
    }
    void start(QProcess &process)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(installation + u"/bin/quellix-desktop"_s, {});
    }
    // The feed is served by this process: its event loop runs while the build works.
    bool waitForEnd(QProcess &process)
    {
        return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 120s);
    }
    QString preferencesPath() const { return root.filePath(u"config/Quellix/QuellixDesktop.conf"_s); }
    QList<QJsonObject> reported() const { return reportLines(root.filePath(u"report.jsonl"_s)); }
    test::FolderSnapshot treeOf(const QString &version) const
    {
        QTemporaryDir tree;
        test::writeTree(tree.path(), test::installationEntries(version, key.publicKeyBase64(), launcher()));
        return test::FolderSnapshot::of(tree.path());
    }

    test::LocalHttpsServer server;
    const test::SigningKey key = test::SigningKey::generate();
    QTemporaryDir root;
    const QString installation = root.filePath(u"opt/quellix-desktop"_s);
    QProcessEnvironment environment;
};

} // namespace

TEST_F(UpdateRelaunchTest, AnInstalledBuildUpdatesItselfAndIsRelaunchedAfterItEnded)
{
    install();
    QProcess installed;
    start(installed);
    ASSERT_TRUE(installed.waitForStarted(120000));
    ASSERT_TRUE(waitForEnd(installed));
    EXPECT_EQ(installed.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installed.exitCode(), 0);

    ASSERT_TRUE(test::waitUntil([&] { return reported().size() >= 2; }, 2min));
    const QList<QJsonObject> lines = reported();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("version"_L1).toString(), u"1.0.0"_s);
    EXPECT_FALSE(lines[0].value("relaunched"_L1).toBool());
    EXPECT_EQ(lines[1].value("version"_L1).toString(), u"2.0.0"_s);
    EXPECT_TRUE(lines[1].value("relaunched"_L1).toBool());
    EXPECT_TRUE(lines[1].value("previousEnded"_L1).toBool());
    EXPECT_FALSE(lines[1].value("relaunchVariableLeft"_L1).toBool());
    EXPECT_NE(lines[1].value("pid"_L1).toInteger(), lines[0].value("pid"_L1).toInteger());
    ASSERT_TRUE(test::waitUntil([&] { return !test::processExists(lines[1].value("pid"_L1).toInteger()); }, 30s));

    EXPECT_EQ(test::FolderSnapshot::of(installation), treeOf(u"2.0.0"_s));
    EXPECT_EQ(QDir(root.filePath(u"opt"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"quellix-desktop"_s});
    EXPECT_EQ(server.requests(u"/feeds/appcast.xml"_s).size(), 1);
    EXPECT_EQ(server.requests(u"/files/2.0.0.tar.gz"_s).size(), 1);
    // The relaunched build took the marker.
    QFile preferences(preferencesPath());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    EXPECT_FALSE(preferences.readAll().contains("UpdaterRelaunch"));
}

TEST_F(UpdateRelaunchTest, AKillAtTheExchangeLeavesARunnableBuildAndAnOrdinaryNextStart)
{
    // The old tree is large, so that removing it after the exchange takes a while and the kill,
    // sent the moment the exchange shows in the folder, lands before the relaunch is handed over
    // (tried: none of the old tree's 10000 files was removed yet when the kill landed).
    install(10000);

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(root.filePath(u"opt"_s)).constData(), IN_MOVED_FROM | IN_MOVED_TO), 0);

    QProcess installed;
    start(installed);
    ASSERT_TRUE(installed.waitForStarted(120000));
    const pid_t pid = pid_t(installed.processId());
    std::atomic<bool> stop = false;
    std::atomic<bool> killed = false;
    // Nothing is renamed in the installation's parent folder before the exchange.
    std::thread killer([&] {
        pollfd entry{watch, POLLIN, 0};
        while (!stop) {
            if (::poll(&entry, 1, 50) > 0) {
                ::kill(pid, SIGKILL);
                killed = true;
                return;
            }
        }
    });
    const bool ended = waitForEnd(installed);
    stop = true;
    killer.join();
    ::close(watch);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(killed);
    EXPECT_EQ(installed.exitStatus(), QProcess::CrashExit);

    // The new build is in place, complete, and no relaunch was under way.
    EXPECT_EQ(test::FolderSnapshot::of(installation), treeOf(u"2.0.0"_s));
    {
        QFile preferences(preferencesPath());
        ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
        EXPECT_FALSE(preferences.readAll().contains("UpdaterRelaunch"));
    }
    test::waitUntil([] { return false; }, 500ms);
    ASSERT_EQ(reported().size(), 1) << "the killed build relaunched itself: the kill came too late";

    // The next start is an ordinary one: it runs, finds itself up to date and ends.
    QProcess next;
    start(next);
    ASSERT_TRUE(next.waitForStarted(120000));
    ASSERT_TRUE(waitForEnd(next));
    EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next.exitCode(), 3); // no update installed
    const QList<QJsonObject> lines = reported();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].value("version"_L1).toString(), u"2.0.0"_s);
    EXPECT_FALSE(lines[1].value("relaunched"_L1).toBool());
}
