#include "integrations/AgentConfigFile.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <sys/stat.h>

namespace quellix {
namespace {

using test::modeOf;

QByteArray contentOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &file, const QByteArray &bytes, mode_t mode)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
}

TEST(AgentConfigFile, WritesThroughLinkChainsAndKeepsModes)
{
    test::ScopedTempHome home;
    const QString target = home.path(QStringLiteral("real.json"));
    put(target, "old", 0600);
    ASSERT_TRUE(QFile::link(QStringLiteral("real.json"), home.path(QStringLiteral("middle.json"))));
    ASSERT_TRUE(QFile::link(home.path(QStringLiteral("middle.json")), home.path(QStringLiteral("first.json"))));

    QString error;
    ASSERT_TRUE(AgentConfigFile::writeAtomically(home.path(QStringLiteral("first.json")), "new", &error))
        << error.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("new"));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_TRUE(QFileInfo(home.path(QStringLiteral("first.json"))).isSymLink());
    EXPECT_TRUE(QFileInfo(home.path(QStringLiteral("middle.json"))).isSymLink());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(home.home()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);

    // A new file can be given the mode of the file it copies.
    ASSERT_TRUE(AgentConfigFile::writeAtomically(home.path(QStringLiteral("copy.bak")), "secret", &error, 0600));
    EXPECT_EQ(modeOf(home.path(QStringLiteral("copy.bak"))), 0600u);
    // A group-readable file stays group-readable.
    put(home.path(QStringLiteral("shared.json")), "{}", 0640);
    ASSERT_TRUE(AgentConfigFile::writeAtomically(home.path(QStringLiteral("shared.json")), "{\"a\":1}", &error, 0600));
    EXPECT_EQ(modeOf(home.path(QStringLiteral("shared.json"))), 0640u);
}

TEST(AgentConfigFile, AFailedWriteLeavesNothingBehind)
{
    test::ScopedTempHome home;
    QString error;
    EXPECT_FALSE(AgentConfigFile::writeAtomically(home.path(QStringLiteral("missing/folder/x.json")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("missing"))));
}

// A writer killed at any moment leaves the old file or the new one, never a mix, and the
// link and the mode stay as they were.
TEST(AgentConfigFile, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    test::ScopedTempHome home;
    constexpr qsizetype size = 4 * 1024 * 1024;
    const QString target = home.path(QStringLiteral("store/claude.json"));
    QDir().mkpath(home.path(QStringLiteral("store")));
    put(target, QByteArray(size, 'A'), 0600);
    const QString link = home.path(QStringLiteral(".claude.json"));
    ASSERT_TRUE(QFile::link(target, link));

    const QByteArray allA(size, 'A');
    const QByteArray allB(size, 'B');
    int sawA = 0;
    int sawB = 0;
    int leftBehind = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(QUELLIX_AGENT_FILE_WRITER), {link, QString::number(size)});
        ASSERT_TRUE(writer.waitForStarted());
        // Let it complete a random number of writes (none to three), then a random part of
        // the next one.
        const int writes = QRandomGenerator::global()->bounded(0, 4);
        int done = 0;
        while (done < writes && writer.waitForReadyRead(10000))
            done += int(writer.readAllStandardOutput().count('\n'));
        ASSERT_GE(done, writes) << writer.readAllStandardError().toStdString();
        const int delayMs = QRandomGenerator::global()->bounded(0, 15);
        if (delayMs > 0)
            writer.waitForFinished(delayMs);
        ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());

        const QByteArray now = contentOf(target);
        ASSERT_TRUE(now == allA || now == allB) << "round " << round << ": " << now.size() << " bytes, mixed or cut";
        (now == allA ? sawA : sawB)++;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(modeOf(target), 0600u);
        // Whatever the kill left beside the file carries our recognisable name.
        const QStringList left = QDir(home.path(QStringLiteral("store")))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : left) {
            EXPECT_TRUE(name == QStringLiteral("claude.json")
                        || name.startsWith(AgentConfigFile::temporaryPrefix(target)))
                << name.toStdString();
        }
        leftBehind += int(left.size()) - 1;
    }
    // The next write removes what the killed writers left.
    QString error;
    ASSERT_TRUE(AgentConfigFile::writeAtomically(link, allA, &error)) << error.toStdString();
    EXPECT_EQ(QDir(home.path(QStringLiteral("store"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("claude.json")});
    std::printf("temporary files left by killed writers: %d\n", leftBehind);
    // Both contents were seen: kills landed before the first write and after later ones.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

// A file we create is readable by its owner alone, whatever the process's umask allows; an
// existing one keeps its mode.
TEST(AgentConfigFile, NewFilesAreCreatedPrivate)
{
    test::ScopedTempHome home;
    const mode_t oldMask = ::umask(022);
    QString error;
    const bool created = AgentConfigFile::writeAtomically(home.path(QStringLiteral(".claude.json")), "{}", &error);
    put(home.path(QStringLiteral("config.toml")), "a = 1\n", 0644);
    const bool rewritten = AgentConfigFile::writeAtomically(home.path(QStringLiteral("config.toml")), "a = 2\n", &error);
    ::umask(oldMask);
    ASSERT_TRUE(created && rewritten) << error.toStdString();
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".claude.json"))), 0600u);
    EXPECT_EQ(modeOf(home.path(QStringLiteral("config.toml"))), 0644u);
}

// A temporary file left by a writer that was killed carries a recognisable name and goes at
// the next write beside it; one whose writer still runs, and other files, stay.
TEST(AgentConfigFile, StaleTemporaryFilesAreRemovedAtTheNextWrite)
{
    test::ScopedTempHome home;
    const QString target = home.path(QStringLiteral(".claude.json"));
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString prefix = AgentConfigFile::temporaryPrefix(target);
    EXPECT_EQ(prefix, QStringLiteral(".claude.json.quellix-tmp-"));
    const QString stale = home.path(prefix + QString::number(gonePid) + QStringLiteral("-abc"));
    const QString ownStale = home.path(prefix + QString::number(::getpid()) + QStringLiteral("-def"));
    const QString running = home.path(prefix + QString::number(::getppid()) + QStringLiteral("-ghi"));
    const QString foreign = home.path(QStringLiteral(".claude.json.WCVhSW"));
    const QString otherFile = home.path(QStringLiteral("settings.json.quellix-tmp-1-x"));
    for (const QString &file : {stale, ownStale, running, foreign, otherFile})
        put(file, "partial", 0600);

    QString error;
    ASSERT_TRUE(AgentConfigFile::writeAtomically(target, "{}", &error)) << error.toStdString();

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(ownStale));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(otherFile));
    EXPECT_EQ(contentOf(target), QByteArray("{}"));
}

} // namespace
} // namespace quellix
