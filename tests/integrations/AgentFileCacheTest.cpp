#include "integrations/AgentFileCache.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace quellix {
namespace {

struct stat statOf(const QString &file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st;
}

bool write(const QString &file, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(file);
    return f.open(mode) && f.write(bytes) == bytes.size();
}

bool setModified(const QString &file, const timespec &modified)
{
    const timespec times[2] = {modified, modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

// Waits until a file changed now gets a later change time than `file` (the kernel's file
// clock moves in ticks of some milliseconds).
bool waitForTheFileClockToMove(const QString &file, const QString &probe)
{
    const timespec before = statOf(file).st_ctim;
    for (int i = 0; i < 2000; ++i) {
        if (!write(probe, "x"))
            return false;
        const timespec now = statOf(probe).st_ctim;
        if (now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A second question about one file is answered from the cache only when the file is the very
// version the first answer came from, and that version had settled.
TEST(AgentFileCache, ReadsAgainExactlyWhenTheFileMayHaveChanged)
{
    enum class Change { none, inPlaceSameSizeAndTime, replacedSameSizeAndTime, missing };
    const struct {
        const char *name;
        Change change;
        time_t clockAhead; // how far the cache's clock is ahead of the file's times
        int reads;
    } cases[] = {
        {"unchanged and settled", Change::none, 3600, 1},
        {"unchanged but written within the last two seconds", Change::none, 0, 2},
        {"rewritten in place to the same size and modification time", Change::inPlaceSameSizeAndTime, 3600, 2},
        {"replaced by a file of the same size and modification time", Change::replacedSameSizeAndTime, 3600, 2},
        {"missing", Change::missing, 3600, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedTempHome home;
        const QString file = home.path(QStringLiteral("agent.json"));
        if (c.change != Change::missing)
            ASSERT_TRUE(write(file, "aaaa"));
        const timespec modified = statOf(file).st_mtim;
        AgentFileCache cache([&] { return ::time(nullptr) + c.clockAhead; });
        int reads = 0;
        // The first read answers true, every later one false: a kept answer shows.
        const auto read = [&] { return ++reads == 1; };

        EXPECT_TRUE(cache.test(file, read));
        ASSERT_TRUE(waitForTheFileClockToMove(file, home.path(QStringLiteral("probe"))));
        switch (c.change) {
        case Change::inPlaceSameSizeAndTime:
            ASSERT_TRUE(write(file, "bbbb", QIODevice::ReadWrite));
            ASSERT_TRUE(setModified(file, modified));
            break;
        case Change::replacedSameSizeAndTime: {
            const QString other = home.path(QStringLiteral("agent.json.new"));
            ASSERT_TRUE(write(other, "bbbb"));
            ASSERT_TRUE(setModified(other, modified));
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
            break;
        }
        default: break;
        }
        const bool second = cache.test(file, read);

        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(second, c.reads == 1);
    }
}

} // namespace
} // namespace quellix
