/*
 * Sets up the command-line tool on this machine: it links the binary into the install directory,
 * removes legacy paths, restricts the investigation cache and runs the identity and database
 * commands. The steps that change files do nothing in UI test mode. Failures are reported through
 * the log, not by exceptions, so callers carry on without the step.
 */
#include "core/CLIInstaller.h"

#include "base/Constants.h"
#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/QuellixError.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "model/IdentityResponse.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {

namespace {

QString describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the item's own attributes; a dangling link counts as present.
bool existsWithoutFollowing(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

class StandardFileManager : public CLIInstaller::FileManager {
public:
    bool fileExists(const QString &path) const override { return QFileInfo::exists(path); }
    // Returns nullopt on success and the system's error text on failure. chmod follows links, so
    // the mode lands on the target.
    std::optional<QString> setPosixPermissions(const QString &path, unsigned mode) override
    {
        if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
            return describeErrno(errno);
        return std::nullopt;
    }
};

void removeLegacyPath(const QString &path)
{
    if (const auto failure = removeItem(path)) {
        CLIInstaller::log().error(QStringLiteral("Could not clean up legacy path ") + path + QStringLiteral(": ") + *failure);
        return;
    }
    CLIInstaller::log().info(QStringLiteral("Cleaned up legacy path: ") + path);
}

} // namespace

// One shared instance is enough because the manager holds no state; it is created on first use.
CLIInstaller::FileManager &CLIInstaller::FileManager::standard()
{
    static StandardFileManager manager;
    return manager;
}

const OLogger &CLIInstaller::log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("cli"));
    return logger;
}

QString CLIInstaller::binaryPath()
{
    return Constants::CLI::installPath();
}

QString CLIInstaller::installDir()
{
    return Constants::CLI::installDirectory();
}

// Judges the item itself and not a link's target: another user's link to a file of ours is not
// ours. An item that cannot be examined counts as not owned.
bool CLIInstaller::isOwnedByCurrentUser(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return info.st_uid == ::geteuid();
}

void CLIInstaller::migrateInvestigationCachePermissions(const QString &path, FileManager &fileManager)
{
    if (UITestMode::isActive())
        return;
    // The cache is not created here; a missing one is no error and needs no change.
    if (!fileManager.fileExists(path))
        return;
    // 0700 is octal: full access for the owner, none for group and others.
    if (const auto failure = fileManager.setPosixPermissions(path, 0700))
        log().error(QStringLiteral("Failed to secure investigation cache: ") + *failure);
}

void CLIInstaller::cleanupLegacyPaths()
{
    cleanupLegacyPaths(LegacyCleanupOptions{});
}

void CLIInstaller::cleanupLegacyPaths(const LegacyCleanupOptions &options)
{
    if (UITestMode::isActive())
        return;

    // The shared temporary folder is writable by every account: anything there may have been
    // planted by another user, so only the user's own item is removed, and a link only as a
    // link. The existence check follows links, so a link to nothing is left alone.
    const QString shared = options.sharedTempPath;
    if (QFileInfo::exists(shared)) {
        // Without an ownership check in the options, the item counts as not owned and stays.
        if (options.ownedByCurrentUser && options.ownedByCurrentUser(shared))
            removeLegacyPath(shared);
        else
            log().info(QStringLiteral("Skipped legacy path not owned by the current user: ") + shared);
    }

    const QString home = HomeDirectory::real();
    static const char *const homeRelative[] = {"Library/Application Support/Zuvra/zuvra", ".quellix/zuvra",
                                               ".claude/skills/zuvra"};
    for (const char *relative : homeRelative) {
        const QString path = home + QLatin1Char('/') + QString::fromLatin1(relative);
        // Links are not followed here, so a dangling link in the home folder is removed as well,
        // unlike one at the shared path.
        if (!existsWithoutFollowing(path))
            continue;
        removeLegacyPath(path);
    }
}

void CLIInstaller::ensureSymlink()
{
    if (UITestMode::isActive())
        return;
    ensureSymlink(GoCommandRunner::binaryURL());
}

// Replaces whatever stands at the install path with a link to the tool. A missing tool path or a
// failed directory creation returns before the existing link is touched.
void CLIInstaller::ensureSymlink(const std::optional<QString> &toolPath)
{
    if (UITestMode::isActive())
        return;
    if (!toolPath) {
        log().error(QStringLiteral("Binary not found in app bundle"));
        return;
    }

    std::error_code error;
    // With an error_code, the failure is reported there and not thrown; a directory that already
    // exists is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(installDir()).toStdString()), error);
    if (error) {
        log().error(QStringLiteral("Failed to create install directory: ") + QString::fromStdString(error.message()));
        return;
    }

    const QString link = binaryPath();
    // symlink() never overwrites and fails if the name is taken, even by a dangling link, so the
    // old item must go first.
    if (existsWithoutFollowing(link))
        removeItem(link); // a failure shows up as the link's failure below

    if (::symlink(QFile::encodeName(*toolPath).constData(), QFile::encodeName(link).constData()) != 0) {
        log().error(QStringLiteral("Failed to create symlink: ") + describeErrno(errno));
        return;
    }
    log().info(QStringLiteral("Created symlink: ") + link + QStringLiteral(" -> ") + *toolPath);
}

QCoro::Task<std::optional<Identity>> CLIInstaller::fetchIdentity()
{
    // The run's failure surfaces at co_await, so the await has to be inside the try. The caller
    // sees nullopt and finds the cause in the log.
    try {
        QCoro::Task<IdentityResponse> run = GoCommandRunner::run<IdentityResponse>(QStringLiteral("identity-self-json"), {});
        const IdentityResponse response = co_await run;
        co_return response.identity;
    } catch (const std::exception &error) {
        log().error(QStringLiteral("Failed to fetch identity: ") + describeException(error));
    }
    co_return std::nullopt;
}

// Completes normally whether or not the command worked, so awaiting it tells a caller only that
// the attempt is over. The tool's output is dropped.
QCoro::Task<void> CLIInstaller::initializeDatabase()
{
    try {
        QCoro::Task<QString> run = GoCommandRunner::run(QStringLiteral("init-db"), {QStringLiteral("--force")});
        co_await run;
        log().info(QStringLiteral("Database initialized"));
    } catch (const std::exception &error) {
        log().error(QStringLiteral("Database init error: ") + describeException(error));
    }
}

} // namespace quellix
