// A reset killed at any moment leaves every agent file whole: the file as it was, or as the
// reset leaves it, never a mix or a cut. The helper process runs the reset over a seeded home
// with large agent files and is killed with SIGKILL ten times, either after a random share of
// a whole reset's time or the moment the n-th write shows up in an agent file's folder.
#include "reset/ResetTestSupport.h"
#include "support/StandinScenario.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QStringList kAgentFiles{u".claude.json"_s, u".claude/settings.json"_s, u".cursor/mcp.json"_s, u".codex/config.toml"_s};

class ResetInterruptedTest : public test::ResetTest {
protected:
    // Large agent files, so that writing them takes a while.
    void seedLarge()
    {
        seed();
        QJsonObject projects;
        for (int i = 0; i < 10000; ++i)
            projects.insert(u"/src/project-%1"_s.arg(i), QJsonObject{{u"history"_s, QJsonArray{u"make test"_s, i}}});
        QJsonObject claude = readObject(path(u".claude.json"_s));
        claude.insert(u"projects"_s, projects);
        writeBytes(path(u".claude.json"_s), json(claude));
        QJsonObject settings = readObject(ClaudeSettingsHelper::settingsPath());
        QJsonArray allow = settings.value(u"permissions"_s).toObject().value(u"allow"_s).toArray();
        for (int i = 0; i < 10000; ++i)
            allow.append(u"Bash(tool-%1 *)"_s.arg(i));
        settings.insert(u"permissions"_s, QJsonObject{{u"allow"_s, allow}});
        writeBytes(ClaudeSettingsHelper::settingsPath(), json(settings));
        QJsonObject cursor = readObject(path(u".cursor/mcp.json"_s));
        QJsonObject servers = cursor.value(u"mcpServers"_s).toObject();
        for (int i = 0; i < 10000; ++i)
            servers.insert(u"server-%1"_s.arg(i), serverEntry(u"/usr/bin/server-%1"_s.arg(i)));
        cursor.insert(u"mcpServers"_s, servers);
        writeBytes(path(u".cursor/mcp.json"_s), json(cursor));
        QByteArray toml = codexConfig();
        for (int i = 0; i < 10000; ++i)
            toml += "\n[profiles.p" + QByteArray::number(i) + "]\nmodel = \"o3\"\n";
        writeBytes(path(u".codex/config.toml"_s), toml);
    }

    QMap<QString, QByteArray> agentFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &file : kAgentFiles)
            files.insert(file, readBytes(path(file)));
        return files;
    }
    void restore(const QMap<QString, QByteArray> &files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            writeBytes(path(it.key()), it.value());
        QFile::remove(path(u".codex/config.toml.quellix.bak"_s));
    }

    // Starts the helper and waits until it is about to reset.
    bool startHelper(QProcess &helper)
    {
        helper.start(QStringLiteral(QUELLIX_RESET_HELPER), {home(), m_temp.settingsFile()});
        return helper.waitForStarted(120000) && helper.waitForReadyRead(120000)
            && helper.readLine().trimmed() == "started";
    }
};

// The writes that appear in the agent files' folders.
class WriteWatch {
public:
    explicit WriteWatch(const QStringList &folders)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString &folder : folders)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MODIFY | IN_MOVED_TO);
    }
    ~WriteWatch() { ::close(m_fd); }
    // Waits until `count` writes were seen or `process` ended; true when they were seen.
    bool waitForWrites(int count, const QProcess &process)
    {
        char buffer[64 * 1024];
        while (m_seen < count) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 5) > 0) {
                const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
                for (ssize_t offset = 0; offset < length;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                    ++m_seen;
                    offset += ssize_t(sizeof(inotify_event) + event->len);
                }
            } else if (!test::processExists(process.processId())) {
                return false;
            }
        }
        return true;
    }
    int seen() const { return m_seen; }

private:
    int m_fd = -1;
    int m_seen = 0;
};

} // namespace

TEST_F(ResetInterruptedTest, EveryAgentFileIsWholeWhereverTheResetIsKilled)
{
    seedLarge();
    const QMap<QString, QByteArray> original = agentFiles();
    const QStringList folders{home(), path(u".claude"_s), path(u".cursor"_s), path(u".codex"_s)};

    // One whole reset: how long it takes, how many writes it makes, what it leaves.
    QProcess helper;
    QElapsedTimer clock;
    int writes = 0;
    {
        WriteWatch watch(folders);
        ASSERT_TRUE(startHelper(helper));
        clock.start();
        watch.waitForWrites(std::numeric_limits<int>::max(), helper);
        ASSERT_TRUE(helper.waitForFinished(120000));
        writes = watch.seen();
    }
    const qint64 duration = clock.elapsed();
    ASSERT_EQ(helper.exitCode(), 0);
    ASSERT_GT(writes, 0);
    const QMap<QString, QByteArray> reset = agentFiles();
    for (const QString &file : kAgentFiles)
        ASSERT_NE(reset.value(file), original.value(file)) << file.toStdString();
    // Claude Code's settings are written twice (permissions, then the block): in between they are
    // whole as well.
    restore(original);
    ClaudeSettingsHelper::removePermissions();
    const QByteArray settingsBetween = readBytes(ClaudeSettingsHelper::settingsPath());

    // Each round starts a helper process, the bulk of the test's time (and a sanitised build's
    // start-up is slow): ten rounds, half of them aimed at a write.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 10; ++round) {
        restore(original);
        QProcess victim;
        WriteWatch watch(folders);
        ASSERT_TRUE(startHelper(victim));
        QString how;
        if (round % 2 == 0) {
            const int target = 1 + int(random.bounded(writes));
            how = u"after write %1 of %2"_s.arg(target).arg(writes);
            watch.waitForWrites(target, victim);
        } else {
            const int delay = int(random.bounded(duration + 1));
            how = u"after %1 ms of %2"_s.arg(delay).arg(duration);
            QThread::msleep(delay);
        }
        ::kill(pid_t(victim.processId()), SIGKILL);
        victim.waitForFinished(120000);
        SCOPED_TRACE(how.toStdString());
        for (const QString &file : kAgentFiles) {
            const QByteArray now = readBytes(path(file));
            EXPECT_TRUE(now == original.value(file) || now == reset.value(file)
                        || (file == u".claude/settings.json"_s && now == settingsBetween))
                << file.toStdString() << " has " << now.size() << " bytes, neither the " << original.value(file).size()
                << " it had nor the " << reset.value(file).size() << " a reset leaves";
        }
        const QString backup = path(u".codex/config.toml.quellix.bak"_s);
        if (QFileInfo::exists(backup))
            EXPECT_EQ(readBytes(backup), original.value(u".codex/config.toml"_s));
    }
}
