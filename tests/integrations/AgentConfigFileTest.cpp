#include "integrations/AgentConfigFile.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <grp.h>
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
        while (done < writes && writer.waitForReadyRead(120000))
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

struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const Owner &) const = default;
};

Owner ownerOf(const QString &file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return {st.st_uid, st.st_gid};
}

// A file the user made read-only is not rewritten (through a link either), and the reason says
// so; nothing of ours is left beside it.
TEST(AgentConfigFile, AReadOnlyFileIsLeftAsItIs)
{
    test::ScopedTempHome home;
    for (const mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0440)}) {
        SCOPED_TRACE(mode);
        const QString target = home.path(QStringLiteral("real.json"));
        QFile::remove(target); // the last round's file is read-only
        put(target, "{\"mine\": 1}", mode);
        QFile::remove(home.path(QStringLiteral(".claude.json")));
        ASSERT_TRUE(QFile::link(target, home.path(QStringLiteral(".claude.json"))));
        for (const QString &path : {target, home.path(QStringLiteral(".claude.json"))}) {
            QString error;
            EXPECT_EQ(AgentConfigFile::writeRefusal(path), target + QStringLiteral(" is read-only"));
            EXPECT_FALSE(AgentConfigFile::writeAtomically(path, "{}", &error));
            EXPECT_TRUE(error.endsWith(QStringLiteral(" is read-only"))) << error.toStdString();
            EXPECT_EQ(contentOf(target), QByteArray("{\"mine\": 1}"));
            EXPECT_EQ(modeOf(target), mode);
        }
        EXPECT_TRUE(QFileInfo(home.path(QStringLiteral(".claude.json"))).isSymLink());
        EXPECT_EQ(QDir(home.home()).entryList({QStringLiteral("*quellix-tmp*")}, QDir::Files | QDir::Hidden).size(), 0);
    }
    // A new file, and a writable one, may be written.
    EXPECT_FALSE(AgentConfigFile::writeRefusal(home.path(QStringLiteral("new.json"))).has_value());
    put(home.path(QStringLiteral("mine.json")), "{}", 0600);
    EXPECT_FALSE(AgentConfigFile::writeRefusal(home.path(QStringLiteral("mine.json"))).has_value());
}

// A file of another user keeps its owner, group and mode when this process may give them
// (the superuser); giving a file another owner needs root, so elsewhere the test is skipped.
TEST(AgentConfigFile, AnotherUsersFileKeepsItsOwner)
{
    test::ScopedTempHome home;
    const QString target = home.path(QStringLiteral("config.toml"));
    put(target, "a = 1\n", 0640);
    const Owner foreign{4321, 4322};
    if (::chown(QFile::encodeName(target).constData(), foreign.uid, foreign.gid) != 0)
        GTEST_SKIP() << "giving a file another owner needs root (chown: " << std::strerror(errno) << ")";
    QString error;
    ASSERT_TRUE(AgentConfigFile::writeAtomically(target, "a = 2\n", &error)) << error.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("a = 2\n"));
    EXPECT_EQ(ownerOf(target), foreign);
    EXPECT_EQ(modeOf(target), 0640u);
}

// A user's process that cannot give a rewritten file its owner (here: a root-owned file in a
// folder the user may write, as an agent run once with sudo leaves it) leaves the file as it
// is, instead of replacing it with a file of its own. The writer runs as "nobody"; starting it
// so needs root, so elsewhere the test is skipped.
TEST(AgentConfigFile, AFileThatCannotKeepItsOwnerIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the writer as another user needs root";
    QTemporaryDir world;
    ASSERT_TRUE(world.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(world.path()).constData(), 0755), 0);
    const QString folder = world.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody, nogroup), 0);
    const QString target = folder + QStringLiteral("/.claude.json");
    put(target, "{\"root\": true}", 0644);
    ASSERT_EQ(ownerOf(target), (Owner{0, 0}));

    // One write of 8 bytes by the writer running as "nobody".
    auto writeAsNobody = [](QProcess &writer, const QString &file) {
        writer.setChildProcessModifier([] {
            // In the child, before exec: drop to the unprivileged user.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
        });
        writer.start(QStringLiteral(QUELLIX_AGENT_FILE_WRITER), {file, QStringLiteral("8"), QStringLiteral("1")});
        return writer.waitForFinished(120000);
    };
    QProcess writer;
    ASSERT_TRUE(writeAsNobody(writer, target));
    const QString why = QString::fromLocal8Bit(writer.readAllStandardError());
    EXPECT_EQ(writer.exitCode(), 1) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("belongs to user 0 and group 0"))) << why.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("{\"root\": true}"));
    EXPECT_EQ(ownerOf(target), (Owner{0, 0}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".claude.json")});

    // The same user's own file in that folder is written as before.
    const QString own = folder + QStringLiteral("/mcp.json");
    put(own, "{}", 0600);
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), nobody, nogroup), 0);
    QProcess second;
    ASSERT_TRUE(writeAsNobody(second, own));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(contentOf(own), QByteArray(8, 'B'));
    EXPECT_EQ(ownerOf(own), (Owner{nobody, nogroup}));
}

} // namespace
} // namespace quellix
