// A whole update of an installed test build in its own processes: the installed build (1.0.0)
// reads the local HTTPS feed, downloads and verifies 2.0.0, puts it in place of its installation
// folder, relaunches it and quits; the relaunched build starts only after the first one ended
// and finds the relaunch marker.
#include "support/AwaitTask.h"
#include "support/FolderSnapshot.h"
#include "support/StandinScenario.h"
#include "update/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The installed executable: a launcher that runs the test build with its installation folder.
QByteArray launcher()
{
    // The script finds its installation from its own path: <root>/bin/quellix-desktop gives
    // <root>. The same text therefore serves both versions, which differ by the info.json the
    // build reads. Because of exec the build keeps the script's pid, so the QProcess below follows
    // the build itself.
    return "#!/bin/sh\nhere=$(cd \"$(dirname \"$0\")/..\" && pwd)\nQUELLIX_TEST_INSTALLATION=\"$here\" exec '"
        + QFile::encodeName(QStringLiteral(QUELLIX_UPDATE_TEST_BUILD)) + "' \"$@\"\n";
}

QList<QJsonObject> reportLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    // No report yet counts as no lines, so callers can poll before the first build has written.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Each report ends in a newline, so two reports split into three pieces, the last one
        // empty.
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

} // namespace

TEST(UpdateRelaunchTest, AnInstalledBuildUpdatesItselfAndIsRelaunchedAfterItEnded)
{
    test::LocalHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.setupError().toStdString();
    // One key pair serves both versions: 1.0.0 carries the public half in its info.json and checks
    // the signature of the 2.0.0 archive with it.
    const test::SigningKey key = test::SigningKey::generate();
    QTemporaryDir root;
    const QString installation = root.filePath(u"opt/quellix-desktop"_s);
    test::writeTree(installation, test::installationEntries(u"1.0.0"_s, key.publicKeyBase64(), launcher()));

    const QByteArray archive = test::tarArchive(test::installationEntries(u"2.0.0"_s, key.publicKeyBase64(), launcher()));
    server.serve(u"/files/2.0.0.tar.gz"_s, {200, archive, {}});
    server.serve(u"/feeds/appcast.xml"_s,
                 {200, test::feedDocument({{u"2.0.0"_s, u"/files/2.0.0.tar.gz"_s, key.sign(archive), archive.size()}}), {}});

    QFile ca(root.filePath(u"ca.pem"_s));
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(server.certificate().toPem());
    ca.close();
    {
        // The scope matters: QSettings writes its file at the latest when destroyed, which must
        // happen before the build starts. The path lies under the XDG_CONFIG_HOME given to the
        // build below.
        QSettings preferences(root.filePath(u"config/Quellix/QuellixDesktop.conf"_s), QSettings::IniFormat);
        preferences.setValue(u"UpdateFeedFolderURL"_s, server.url(u"/feeds/"_s).toString());
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"home", "config", "cache", "state"})
        QDir().mkpath(root.filePath(QString::fromLatin1(folder)));
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, root.filePath(u"cache"_s));
    environment.insert(u"XDG_STATE_HOME"_s, root.filePath(u"state"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QUELLIX_TEST_REPORT"_s, root.filePath(u"report.jsonl"_s));
    environment.insert(u"QUELLIX_TEST_CA"_s, root.filePath(u"ca.pem"_s));
    // An inherited value would make the first build wait for an unrelated process.
    environment.remove(u"QUELLIX_DESKTOP_RELAUNCH_AFTER"_s);

    QProcess installed;
    installed.setProcessEnvironment(environment);
    installed.setProcessChannelMode(QProcess::ForwardedChannels);
    installed.start(installation + u"/bin/quellix-desktop"_s, {});
    ASSERT_TRUE(installed.waitForStarted(10000));
    // The feed is served by this process: its event loop runs while the build works.
    ASSERT_TRUE(test::waitUntil([&] { return installed.state() == QProcess::NotRunning; }, 120s));
    EXPECT_EQ(installed.exitStatus(), QProcess::NormalExit);
    // The test build exits with 3 when its check finishes without an install, so 0 here means that
    // the updater asked it to quit.
    EXPECT_EQ(installed.exitCode(), 0);

    // The relaunched build is not started by this QProcess, so its progress can only be followed
    // through the report file.
    ASSERT_TRUE(test::waitUntil([&] { return reportLines(root.filePath(u"report.jsonl"_s)).size() >= 2; }, 60s));
    const QList<QJsonObject> lines = reportLines(root.filePath(u"report.jsonl"_s));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("version"_L1).toString(), u"1.0.0"_s);
    EXPECT_FALSE(lines[0].value("relaunched"_L1).toBool());
    EXPECT_EQ(lines[1].value("version"_L1).toString(), u"2.0.0"_s);
    EXPECT_TRUE(lines[1].value("relaunched"_L1).toBool());
    // The new build measures this after its wait, from the old pid's state in /proc, where a
    // zombie counts as ended.
    EXPECT_TRUE(lines[1].value("previousEnded"_L1).toBool());
    // If the variable were still set, programs started by the new build would inherit it.
    EXPECT_FALSE(lines[1].value("relaunchVariableLeft"_L1).toBool());
    // Different pids show that a new process was started, not the old one replaced by exec.
    EXPECT_NE(lines[1].value("pid"_L1).toInteger(), lines[0].value("pid"_L1).toInteger());
    // The new build must be gone before its folder is compared and the temporary root is removed.
    ASSERT_TRUE(test::waitUntil([&] { return !test::processExists(lines[1].value("pid"_L1).toInteger()); }, 30s));

    QTemporaryDir expected;
    test::writeTree(expected.path(), test::installationEntries(u"2.0.0"_s, key.publicKeyBase64(), launcher()));
    // Comparing with a freshly written 2.0.0 tree also catches files left over from 1.0.0.
    EXPECT_EQ(test::FolderSnapshot::of(installation), test::FolderSnapshot::of(expected.path()));
    // Hidden entries are listed too, so a staging or backup folder left beside the installation
    // fails the test.
    EXPECT_EQ(QDir(root.filePath(u"opt"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"quellix-desktop"_s});
    // One request each: the relaunched build returns before it creates an updater, so it must not
    // read the feed again.
    EXPECT_EQ(server.requests(u"/feeds/appcast.xml"_s).size(), 1);
    EXPECT_EQ(server.requests(u"/files/2.0.0.tar.gz"_s).size(), 1);
}
