/*
 * Tests the file work around the command-line tool (its link in the home folder, cache
 * permissions, removal of legacy paths) and the tool runs for identity and database set-up. The
 * file tests build real files and links under temporary folders, and cleanups get a temporary path
 * in place of the shared one in /tmp. Results are read from the disk and from lines in the cli log
 * category, since the installer reports its problems there. UI test mode and the bootstrapped
 * client are process-wide, so whatever sets them has to reset them.
 */
#include "base/UITestMode.h"
#include "core/CLIInstaller.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quellix;

namespace {

const QString kCli = QStringLiteral("cli");

// Makes missing parent folders as well, so one call can set up a whole tree. A failed ASSERT
// returns from this helper only: the calling test records the failure and carries on.
void makeFile(const QString &path, const QByteArray &content = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The target isn't checked, which is how dangling links are made here. symlink() fails if the name
// is already taken, so callers remove an old link first.
void makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0) << link.toStdString();
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// lstat looks at the item itself, so a dangling link counts as present, where QFileInfo::exists
// would follow it and say no. The removal checks depend on that difference.
bool existsNoFollow(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

unsigned modeOf(const QString &path)
{
    // Zeroed first, so a path that can't be read gives mode 0.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type and keeps the permission bits: a private folder has st_mode 040700 and
    // comes out as 0700.
    return info.st_mode & 07777;
}

} // namespace

TEST(CLIInstallerTest, LinkIsMadeAnewUnderTheRealHome)
{
    test::ScopedTempHome home;
    test::LogCapture log;
    const QString tool = home.path(QStringLiteral("app/lib/quellix"));
    makeFile(tool, "#!/bin/sh\n");
    const QString link = home.path(QStringLiteral(".quellix/quellix"));
    EXPECT_EQ(CLIInstaller::binaryPath(), link);
    EXPECT_EQ(CLIInstaller::installDir(), home.path(QStringLiteral(".quellix")));

    struct Case {
        const char *name;
        std::function<void()> before;
    };
    const QString elsewhere = home.path(QStringLiteral("elsewhere"));
    makeFile(elsewhere + QStringLiteral("/keep"));
    // The rows share one home and run in order, so the second row finds the link made by the
    // first.
    const Case cases[] = {
        {"nothing there yet, not even the folder", [] {}},
        {"the right link already", [] {}},
        {"a link elsewhere", [&] {
             QFile::remove(link);
             makeLink(elsewhere, link);
         }},
        {"a dangling link", [&] {
             QFile::remove(link);
             makeLink(home.path(QStringLiteral("missing")), link);
         }},
        {"a regular folder with contents", [&] {
             QFile::remove(link);
             makeFile(link + QStringLiteral("/inner/file"));
         }},
        {"a regular file", [&] {
             QDir(link).removeRecursively();
             makeFile(link);
         }},
    };
    for (const Case &c : cases) {
        c.before();
        // The log runs across all rows; this mark lets the check below pick out the lines of the
        // current one.
        const int linesBefore = int(log.messages(kCli).size());
        CLIInstaller::ensureSymlink(tool);
        EXPECT_TRUE(isLink(link)) << c.name;
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), tool) << c.name;
        // The same single line is expected for a link that was already right, because it is made
        // anew and not passed over.
        EXPECT_EQ(log.messages(kCli).mid(linesBefore),
                  QStringList{QStringLiteral("Created symlink: ") + link + QStringLiteral(" -> ") + tool})
            << c.name;
    }
    // Replacing a link never reached through it.
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep")));
}

TEST(CLIInstallerTest, LinkStepsStopAtTheFirstProblem)
{
    {
        test::ScopedTempHome home;
        test::LogCapture log;
        const QString link = home.path(QStringLiteral(".quellix/quellix"));
        makeLink(home.path(QStringLiteral("old-tool")), link);
        // With no tool to point at, the work ends before the existing link is removed.
        CLIInstaller::ensureSymlink(std::nullopt);
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.contains(kCli, QtCriticalMsg, QStringLiteral("Binary not found in app bundle")));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), home.path(QStringLiteral("old-tool"))); // the older link stays
    }
    {
        test::ScopedTempHome home;
        test::LogCapture log;
        // A folder can't be created under a name held by a regular file. Unlike a permission
        // problem, this fails for root too.
        makeFile(home.path(QStringLiteral(".quellix"))); // a file where the folder goes
        CLIInstaller::ensureSymlink(home.path(QStringLiteral("tool")));
        const QStringList lines = log.messages(kCli);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to create install directory: "))) << lines[0].toStdString();
        // Requires some reason after the prefix without fixing its wording.
        EXPECT_GT(lines[0].size(), QStringLiteral("Failed to create install directory: ").size());
    }
}

TEST(CLIInstallerTest, InvestigationCacheIsRestrictedToItsOwner)
{
    test::ScopedTempHome home;
    test::LogCapture log;
    const QString cache = home.path(QStringLiteral(".quellix/invs"));
    makeFile(cache + QStringLiteral("/case-1.json"));
    ::chmod(QFile::encodeName(cache).constData(), 0755);
    ::chmod(QFile::encodeName(cache + QStringLiteral("/case-1.json")).constData(), 0644);

    CLIInstaller::migrateInvestigationCachePermissions(cache);
    EXPECT_EQ(modeOf(cache), 0700u);
    EXPECT_EQ(modeOf(cache + QStringLiteral("/case-1.json")), 0644u); // contents untouched

    // A missing cache is passed over quietly. The log is still empty afterwards, so the successful
    // change above wrote no line either.
    CLIInstaller::migrateInvestigationCachePermissions(home.path(QStringLiteral("missing")));
    EXPECT_TRUE(log.lines().isEmpty());

    // Claims the path exists and then refuses the change, which reaches the error branch without
    // needing a folder the user can't change. The returned text is the error and ends up in the
    // log line.
    class FailingFileManager : public CLIInstaller::FileManager {
    public:
        bool fileExists(const QString &) const override { return true; }
        std::optional<QString> setPosixPermissions(const QString &, unsigned) override
        {
            return QStringLiteral("Operation not permitted");
        }
    } failing;
    CLIInstaller::migrateInvestigationCachePermissions(cache, failing);
    EXPECT_EQ(log.messages(kCli), QStringList{QStringLiteral("Failed to secure investigation cache: Operation not permitted")});
}

TEST(CLIInstallerTest, SharedTemporaryPathIsRemovedOnlyWhenItIsTheUsersOwn)
{
    // The real shared path is only compared as text; the cleanups themselves are given a path in a
    // temporary folder.
    EXPECT_EQ(CLIInstaller::LegacyCleanupOptions{}.sharedTempPath, QStringLiteral("/tmp/zuvra"));

    struct Case {
        const char *name;
        std::function<void(const QString &shared, const QString &outside)> setUp;
        // What the replaced owner check answers, so rows about another account need no root
        // rights.
        bool owned;
        bool expectRemoved;
        const char *expectedLogPrefix; // null: no line at all
    };
    // An item that isn't the user's own is left in place with a skip line, be it a link or a
    // folder. A link is removed as a link, never followed. An owned link to nothing stays without
    // a line, unlike a dangling link at a legacy path under the home folder, which does get
    // removed.
    const Case cases[] = {
        {"own folder, with a link inside to the user's files",
         [](const QString &shared, const QString &outside) {
             // The recursive removal meets a link on its way down; following it would delete
             // precious.txt.
             makeFile(shared + QStringLiteral("/cache/a"));
             makeLink(outside, shared + QStringLiteral("/cache/link-to-home"));
         },
         true, true, "Cleaned up legacy path: "},
        {"own link to the user's files",
         [](const QString &shared, const QString &outside) { makeLink(outside, shared); }, true, true,
         "Cleaned up legacy path: "},
        {"own file", [](const QString &shared, const QString &) { makeFile(shared); }, true, true, "Cleaned up legacy path: "},
        {"a link to nothing", [](const QString &shared, const QString &) { makeLink(QStringLiteral("/nonexistent/x"), shared); },
         true, false, nullptr},
        {"a link planted by another account",
         [](const QString &shared, const QString &outside) { makeLink(outside, shared); }, false, false,
         "Skipped legacy path not owned by the current user: "},
        {"another account's folder", [](const QString &shared, const QString &) { makeFile(shared + QStringLiteral("/a")); },
         false, false, "Skipped legacy path not owned by the current user: "},
        {"nothing there", [](const QString &, const QString &) {}, true, false, nullptr},
    };
    for (const Case &c : cases) {
        test::ScopedTempHome home;
        QTemporaryDir sharedTemp;
        test::LogCapture log;
        const QString shared = sharedTemp.path() + QStringLiteral("/zuvra");
        const QString outside = home.path(QStringLiteral("projects"));
        makeFile(outside + QStringLiteral("/precious.txt"));
        c.setUp(shared, outside);
        // Taken before the cleanup, so one expression covers every row: the link to nothing was
        // present and isn't to be removed, so it must still be there, while the row with nothing
        // there must stay empty.
        const bool presentBefore = existsNoFollow(shared);

        CLIInstaller::LegacyCleanupOptions options;
        options.sharedTempPath = shared;
        QStringList asked;
        options.ownedByCurrentUser = [&](const QString &path) {
            asked.append(path);
            return c.owned;
        };
        CLIInstaller::cleanupLegacyPaths(options);

        EXPECT_EQ(existsNoFollow(shared), presentBefore && !c.expectRemoved) << c.name;
        // Holds in each row, whether the link to this folder was removed, skipped or never made.
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt"))) << c.name;
        const QStringList lines = log.messages(kCli);
        if (c.expectedLogPrefix)
            EXPECT_EQ(lines, QStringList{QString::fromLatin1(c.expectedLogPrefix) + shared}) << c.name;
        else
            EXPECT_TRUE(lines.isEmpty()) << c.name;
    }
}

TEST(CLIInstallerTest, OwnerCheckLooksAtTheItemNotItsTarget)
{
    QTemporaryDir dir;
    const QString mine = dir.path() + QStringLiteral("/mine");
    makeFile(mine);
    EXPECT_TRUE(CLIInstaller::isOwnedByCurrentUser(mine));
    // A missing item counts as not owned, so a failed lookup can't lead to a removal.
    EXPECT_FALSE(CLIInstaller::isOwnedByCurrentUser(dir.path() + QStringLiteral("/missing")));
    // The checks above work for any account; giving a file away with lchown does not.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another account needs root";
    const QString theirs = dir.path() + QStringLiteral("/theirs");
    makeLink(mine, theirs); // their link to my file
    // lchown changes the link itself. chown would follow it and hand over mine, leaving the link
    // with the current user.
    ASSERT_EQ(::lchown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    // A check that followed the link would reach mine, still owned by this user, and answer true.
    EXPECT_FALSE(CLIInstaller::isOwnedByCurrentUser(theirs));
}

TEST(CLIInstallerTest, HomeLegacyPathsAreRemovedWithoutFollowingLinks)
{
    test::ScopedTempHome home;
    QTemporaryDir sharedTemp;
    test::LogCapture log;
    const QString appSupport = home.path(QStringLiteral("Library/Application Support/Zuvra/zuvra"));
    const QString dangling = home.path(QStringLiteral(".quellix/zuvra"));
    const QString skillLink = home.path(QStringLiteral(".claude/skills/zuvra"));
    const QString skillTarget = home.path(QStringLiteral("skills-source"));
    makeFile(appSupport + QStringLiteral("/bin/zuvra"));
    makeLink(home.path(QStringLiteral("gone")), dangling);
    makeFile(skillTarget + QStringLiteral("/SKILL.md"));
    makeLink(skillTarget, skillLink);
    // A neighbour of .quellix/zuvra, there to show that the cleanup goes by exact path and doesn't
    // empty the folder.
    const QString unrelated = home.path(QStringLiteral(".quellix/quellix-data"));
    makeFile(unrelated);

    CLIInstaller::LegacyCleanupOptions options;
    // Never created, so the shared path adds no log line and only the home paths are at work.
    options.sharedTempPath = sharedTemp.path() + QStringLiteral("/zuvra");
    CLIInstaller::cleanupLegacyPaths(options);

    EXPECT_FALSE(existsNoFollow(appSupport));
    // Only the inner folder goes; its parent stays even though it is now empty.
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("Library/Application Support/Zuvra"))));
    EXPECT_FALSE(existsNoFollow(dangling));
    EXPECT_FALSE(existsNoFollow(skillLink));
    EXPECT_TRUE(QFileInfo::exists(skillTarget + QStringLiteral("/SKILL.md")));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    // The list also fixes the order of the cleanup: application support, then .quellix, then the
    // skill link.
    EXPECT_EQ(log.messages(kCli), (QStringList{QStringLiteral("Cleaned up legacy path: ") + appSupport,
                                               QStringLiteral("Cleaned up legacy path: ") + dangling,
                                               QStringLiteral("Cleaned up legacy path: ") + skillLink}));
}

// Makes one file impossible to remove: a read-only parent folder for an ordinary account,
// the immutable attribute for root (who ignores folder permissions). False when neither works.
bool setUnremovable(const QString &file, bool on)
{
    if (::geteuid() != 0) {
        const QString parent = QFileInfo(file).absolutePath();
        // Removing an entry needs write permission on its folder, not on the file, so 0555 on the
        // parent is enough. Switching off sets 0755, whatever the mode was before.
        return ::chmod(QFile::encodeName(parent).constData(), on ? 0555 : 0755) == 0;
    }
    // Read-only is enough for the flag calls, and it is the access still granted once the file is
    // immutable, which switching off relies on.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the current flags first so that only the immutable bit changes. A file system without
    // such flags fails here and the result is false.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(CLIInstallerTest, AFailedRemovalIsLoggedAndTheRestGoesOn)
{
    test::ScopedTempHome home;
    QTemporaryDir sharedTemp;
    test::LogCapture log;
    // This path comes first in the cleanup order, so the removal of .quellix/zuvra shows that the
    // work goes on after a failure.
    const QString stuck = home.path(QStringLiteral("Library/Application Support/Zuvra/zuvra"));
    makeFile(stuck);
    makeFile(home.path(QStringLiteral(".quellix/zuvra")));
    if (!setUnremovable(stuck, true))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    CLIInstaller::LegacyCleanupOptions options;
    options.sharedTempPath = sharedTemp.path() + QStringLiteral("/zuvra");
    CLIInstaller::cleanupLegacyPaths(options);
    // Undone before any check, since an ASSERT that returns early would leave behind a file the
    // temporary home can't delete.
    setUnremovable(stuck, false);

    const QStringList lines = log.messages(kCli);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Could not clean up legacy path ") + stuck + QStringLiteral(": ")))
        << lines[0].toStdString();
    EXPECT_GT(lines[0].size(), (QStringLiteral("Could not clean up legacy path ") + stuck + QStringLiteral(": ")).size());
    EXPECT_EQ(lines[1], QStringLiteral("Cleaned up legacy path: ") + home.path(QStringLiteral(".quellix/zuvra")));
    EXPECT_TRUE(QFileInfo::exists(stuck));
}

TEST(CLIInstallerTest, UITestModeTouchesNoFile)
{
    test::ScopedTempHome home;
    QTemporaryDir sharedTemp;
    test::LogCapture log;
    const QString shared = sharedTemp.path() + QStringLiteral("/zuvra");
    // The items set up here are ones that the cleanup or the permission change would act on
    // outside UI test mode; without them an untouched disk would prove nothing.
    makeFile(shared);
    const QString legacy = home.path(QStringLiteral(".quellix/zuvra"));
    makeFile(legacy);
    const QString cache = home.path(QStringLiteral(".quellix/invs"));
    QDir().mkpath(cache);
    ::chmod(QFile::encodeName(cache).constData(), 0755);

    // No ASSERT stands between on and off: an early return would leave the mode on, and installer
    // calls in later tests would do nothing.
    quellix::testing::setUITestMode(true);
    CLIInstaller::LegacyCleanupOptions options;
    options.sharedTempPath = shared;
    CLIInstaller::cleanupLegacyPaths(options);
    CLIInstaller::ensureSymlink(home.path(QStringLiteral("tool")));
    // Without an argument the call would normally log a critical line if no tool is found; in this
    // mode even that line is missing.
    CLIInstaller::ensureSymlink();
    CLIInstaller::migrateInvestigationCachePermissions(cache);
    quellix::testing::setUITestMode(false);

    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_TRUE(QFileInfo::exists(legacy));
    EXPECT_FALSE(existsNoFollow(CLIInstaller::binaryPath()));
    EXPECT_EQ(modeOf(cache), 0755u);
    EXPECT_TRUE(log.lines().isEmpty());
}

class CLIInstallerToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Members are built before SetUp runs, so the temporary home is already in place when the
        // client is installed.
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    }
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    test::ScopedTempHome home;
    test::StandinScenario scenario;
    test::LogCapture log;
};

TEST_F(CLIInstallerToolTest, FetchIdentityReturnsTheToolsIdentity)
{
    const auto outcome = test::awaitTask(CLIInstaller::fetchIdentity());
    ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    // Two layers: the task finished without an error, and the optional inside tells whether an
    // identity was found.
    ASSERT_TRUE(outcome.value->has_value());
    EXPECT_EQ((*outcome.value)->userId, QStringLiteral("standin-user"));
    EXPECT_EQ((*outcome.value)->organisationSlug, QStringLiteral("standin"));
    const auto calls = scenario.calls(QStringLiteral("identity-self-json"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("identity-self-json")});
    EXPECT_TRUE(log.messages(kCli).isEmpty());
}

TEST_F(CLIInstallerToolTest, FetchIdentityFailuresGiveNoneAfterOneLogLine)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
    };
    // One row fails in the run itself. The other exits normally but prints a user_id that is a
    // number, so the JSON is valid and still gives no identity.
    const Case cases[] = {
        {"expired session", {.stderrBytes = "AUTH_EXPIRED: sign in again", .exitStatus = 1}},
        {"not an identity", {.stdoutBytes = R"({"identity":{"user_id":1}})"}},
    };
    for (const Case &c : cases) {
        // A capture of its own for each row, so the failure line of one row isn't counted in the
        // next.
        test::LogCapture caseLog;
        scenario.set(QStringLiteral("identity-self-json"), c.behaviour);
        const auto outcome = test::awaitTask(CLIInstaller::fetchIdentity());
        // A failed lookup doesn't fail the task: callers get an empty optional and the reason goes
        // to the log.
        ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.errorDescription();
        EXPECT_FALSE(outcome.value->has_value()) << c.name;
        // Filtered because the run may add lines of its own to the same category.
        const auto failures = caseLog.messages(kCli).filter(QStringLiteral("Failed to fetch identity: "));
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Failed to fetch identity: "))) << c.name;
        EXPECT_GT(failures[0].size(), QStringLiteral("Failed to fetch identity: ").size()) << c.name;
    }
}

TEST_F(CLIInstallerToolTest, InitializeDatabaseRunsInitDbForcedAndLogsTheOutcome)
{
    // Success doesn't depend on the output: text that isn't JSON still counts as initialised.
    scenario.set(QStringLiteral("init-db"), {.stdoutBytes = "not json at all\n"});
    ASSERT_TRUE(test::awaitTask(CLIInstaller::initializeDatabase()).ok());
    const auto calls = scenario.calls(QStringLiteral("init-db"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (QStringList{QStringLiteral("init-db"), QStringLiteral("--force")}));
    // The child process sees the temporary home, not the one of the account running the tests.
    EXPECT_EQ(calls[0].home, std::optional<QString>(home.home()));
    EXPECT_EQ(log.messages(kCli), QStringList{QStringLiteral("Database initialized")});

    test::LogCapture failureLog;
    scenario.set(QStringLiteral("init-db"), {.stderrBytes = "database locked", .exitStatus = 3});
    // The task is ok even though the tool exits with 3, so only the log tells a failed set-up from
    // a good one.
    ASSERT_TRUE(test::awaitTask(CLIInstaller::initializeDatabase()).ok());
    // The tool client logs the failed run itself; the installer adds its own one line.
    const QStringList lines = failureLog.messages(kCli).filter(QStringLiteral("Database init"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Database init error: "))) << lines[0].toStdString();
    EXPECT_GT(lines[0].size(), QStringLiteral("Database init error: ").size());
}

TEST_F(CLIInstallerToolTest, EnsureSymlinkPointsAtTheToolBesideTheApp)
{
    // The test binary has no tool beside it, so the runner reports none.
    CLIInstaller::ensureSymlink();
    // Asks the runner what the call above asked and accepts either answer, so the test also holds
    // where a tool does lie beside the binary.
    if (GoCommandRunner::binaryURL()) {
        EXPECT_EQ(QFileInfo(CLIInstaller::binaryPath()).symLinkTarget(), *GoCommandRunner::binaryURL());
    } else {
        EXPECT_TRUE(log.contains(kCli, QtCriticalMsg, QStringLiteral("Binary not found in app bundle")));
        EXPECT_FALSE(existsNoFollow(CLIInstaller::binaryPath()));
    }
}
