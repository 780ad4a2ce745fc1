/*
 * Carries out the factory reset and passes on the per-agent uninstalls. The confirmation's answer
 * starts resetAndQuit(), which puts up a progress window, awaits performReset() and then calls the
 * quit function. performReset() awaits the integration uninstall, clears settings, credentials and
 * the login item, and then hands the file removals to AgentFileWorker as one job. Failures are
 * logged or dropped along the way, so later steps still run. The one piece of shared state is a
 * count of running resets, which isRunning() reads.
 */
#include "reset/ResetManager.h"

#include "account/KeychainProfileHelper.h"
#include "base/AppInfo.h"
#include "base/Constants.h"
#include "base/DialogHelper.h"
#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/SandboxContainerMigration.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "core/CLIInstaller.h"
#include "core/GoCommandRunner.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/AgentRemoval.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/MCPConfigHelper.h"
#include "platform/LoginItem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(u"reset"_s);
    return logger;
}

QString home()
{
    return HomeDirectory::real();
}

// Describes errno as it stands at the moment of the call, so it must run before anything else can
// change errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether the folder holds anything; none (with `error` set) when it cannot be listed.
std::optional<bool> isEmptyFolder(const QString &path, QString *error)
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) {
        *error = errnoText();
        return std::nullopt;
    }
    bool empty = true;
    // readdir() returns null both at the end of the folder and on an error, and leaves errno alone
    // at the end. Clearing errno first is what tells the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    // Saved before closedir(), which may set errno itself.
    const int readError = errno;
    ::closedir(folder);
    // A read error matters only while nothing was found: one real entry already proves that the
    // folder is not empty.
    if (empty && readError != 0) {
        *error = QString::fromLocal8Bit(std::strerror(readError));
        return std::nullopt;
    }
    return empty;
}

} // namespace

// The list is fetched on the first call and kept, so the returned reference stays valid while the
// program runs.
const QStringList &ResetManager::serverNames()
{
    static const QStringList names = AgentRemoval::serverNames();
    return names;
}

QString ResetManager::serviceSupportFolder()
{
    return home() + u"/Library/Application Support/Quellix"_s;
}

QString ResetManager::siblingSupportFolder()
{
    return home() + u"/Library/Application Support/Zuvra"_s;
}

// removeCLISymlink() adds -wal and -shm to this path to find the files that belong to the
// database.
QString ResetManager::serviceDatabase()
{
    return serviceSupportFolder() + u"/quellix.db"_s;
}

QString ResetManager::siblingDatabase()
{
    return siblingSupportFolder() + u"/zuvra.db"_s;
}

// MARK: - Entry points

void ResetManager::showResetConfirmation(std::function<void()> quit, std::function<void()> confirmed)
{
    DialogHelper::showConfirmation(u"Factory reset Quellix"_s,
                                   u"This will reset Quellix to factory settings. Are you sure?"_s,
                                   {u"Cancel"_s, u"Factory reset"_s}, DialogHelper::AlertStyle::warning, 1, true,
                                   [quit = std::move(quit), confirmed = std::move(confirmed)](int choice) mutable {
                                       // Choices are indexes into the button list above: 0 is
                                       // Cancel, 1 is Factory reset. Any other answer leaves
                                       // everything untouched.
                                       if (choice != 1)
                                           return;
                                       // Runs before the first removal, while settings and files
                                       // are still in place.
                                       if (confirmed)
                                           confirmed();
                                       if (!quit)
                                           quit = [] { QCoreApplication::quit(); };
                                       // The task is not awaited here. `quit` is moved into the
                                       // coroutine's own parameter, so it outlives this handler
                                       // and the dialog.
                                       resetAndQuit(std::move(quit));
                                   });
}

QCoro::Task<void> ResetManager::resetAndQuit(std::function<void()> quit)
{
    // The file steps run off the main thread; meanwhile a window says what is happening, and
    // being modal it keeps the app's other windows (and their writes) out of the way.
    std::unique_ptr<QProgressDialog> progress;
    // A widget needs a QApplication; under a plain QCoreApplication the reset runs without a
    // window.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // A range of 0 to 0 makes the bar a busy indicator, as the steps report no progress.
        progress = std::make_unique<QProgressDialog>(u"Resetting Quellix…"_s, QString(), 0, 0);
        progress->setObjectName(u"resetProgress"_s);
        progress->setWindowTitle(u"Factory reset Quellix"_s);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Neither a close button nor a cancel button is offered, because a reset cannot be stopped
        // halfway.
        progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
        progress->setCancelButton(nullptr);
        // Without this QProgressDialog would wait a few seconds before showing itself.
        progress->setMinimumDuration(0);
        progress->show();
        progress->raise();
    }
    QCoro::Task<void> reset = performReset();
    co_await reset;
    // The window goes before `quit` is called, so no modal dialog is open when the app is asked to
    // end.
    progress.reset();
    quit();
}

namespace {
// Resets under way (main thread only).
int g_runningResets = 0;
// Counts a reset for as long as the object lives, so every way out of the coroutine lowers the
// count again. A count rather than a flag handles overlap: with two resets running, the end of the
// first leaves 1 and isRunning() stays true. Copying is forbidden because a copy would lower the
// count without having raised it.
struct RunningReset {
    RunningReset() { ++g_runningResets; }
    ~RunningReset() { --g_runningResets; }
    RunningReset(const RunningReset &) = delete;
    RunningReset &operator=(const RunningReset &) = delete;
};
} // namespace

bool ResetManager::isRunning()
{
    return g_runningResets > 0;
}

// Awaits its steps one after another, so their order here is the order in which things disappear.
// The integration uninstall comes first, before the settings, the credentials and the tool's files
// are gone.
QCoro::Task<void> ResetManager::performReset()
{
    // Leaves before the count is raised, so isRunning() stays false in UI-test mode.
    if (UITestMode::isActive())
        co_return;
    const RunningReset running;
    log().info(u"Starting Quellix reset to factory defaults"_s);
    QCoro::Task<void> plugins = removeIntegration(std::nullopt);
    co_await plugins;
    clearUserDefaults();
    QCoro::Task<void> keychain = clearKeychain();
    co_await keychain;
    removeLaunchAtLogin();
    // The file steps, in their order, as one piece of the agent-file worker's work: after every
    // read-edit-write of an agent's file asked before, never on the main thread.
    const std::optional<QString> bundled = GoCommandRunner::binaryURL();
    // The lambda holds its own copy of `bundled`, looked up before the job is queued. Being one
    // job, the removals run in sequence, and the coroutine resumes when the last is through.
    QCoro::Task<> files = AgentFileWorker::run([bundled] {
        // Read before the tool's link goes, so that entries naming it are known as the app's.
        const OwnServers::Tool tool = AgentRemoval::ourTool(bundled);
        removeCLISymlink();
        removeClaudeSkill();
        removeClaudeCodeMCP(tool);
        removeClaudeCodePermissions();
        ClaudeSettingsHelper::unblockRemoteMCP();
        removeCursorMCP(tool);
        removeCodexMCP(tool);
        removeCodexSkill();
        removeInvestigationStorage();
        removeUpdateCache();
    });
    co_await files;
    log().info(u"Reset complete"_s);
}

// The wizard's and the integrations window's per-agent removals are the integrations' own, so
// an agent card and the reset take away the same things.
QCoro::Task<bool> ResetManager::uninstallClaudeCode()
{
    // The answer is handed on unchanged; this function logs nothing and does not raise the count
    // of running resets.
    QCoro::Task<bool> run = AgentRemoval::uninstallClaudeCode();
    const bool ok = co_await run;
    co_return ok;
}

QCoro::Task<bool> ResetManager::uninstallCodex()
{
    QCoro::Task<bool> run = AgentRemoval::uninstallCodex();
    const bool ok = co_await run;
    co_return ok;
}

QCoro::Task<bool> ResetManager::uninstallCursor()
{
    QCoro::Task<bool> run = AgentRemoval::uninstallCursor();
    const bool ok = co_await run;
    co_return ok;
}

// MARK: - Steps

QCoro::Task<void> ResetManager::removeIntegration(std::optional<IntegrationConfig::Harness> harness)
{
    // Marks the request as coming from the reset. The result is dropped on purpose of the
    // sequence: performReset() goes on whether or not the uninstall succeeded.
    QCoro::Task<bool> uninstall =
        IntegrationConfig::apply(IntegrationConfig::Action::uninstall, harness, IntegrationConfig::Trigger::resetUI);
    co_await uninstall;
}

void ResetManager::clearUserDefaults()
{
    const QString identifier = QCoreApplication::applicationName();
    // The name is part of the preferences path, so without one neither the settings nor that file
    // is touched.
    if (!identifier.isEmpty()) {
        Settings::clear();
        QFile::remove(SandboxContainerMigration::containerPreferencesPath(identifier));
    }
    log().info(u"Cleared UserDefaults"_s);
}

QCoro::Task<void> ResetManager::clearKeychain()
{
    // Sorts the status into three outcomes. A missing item is logged as information, since the
    // wanted state is already reached; any other non-success status is logged as an error with its
    // number.
    QCoro::Task<qint32> deleting = KeychainProfileHelper::async::deleteCredentials();
    const qint32 status = co_await deleting;
    if (status == KeychainProfileHelper::statusSuccess)
        log().info(u"Removed keychain credentials"_s);
    else if (status == KeychainProfileHelper::statusItemNotFound)
        log().info(u"Keychain credentials not found"_s);
    else
        log().error(u"Failed to remove keychain credentials (status: %1)"_s.arg(status));
}

void ResetManager::removeLaunchAtLogin()
{
    platform::LoginItem &item = platform::LoginItem::instance();
    const std::optional<QString> failure = item.unregisterItem();
    // A failed unregister counts as an error only if the item still reports itself enabled
    // afterwards.
    if (!failure)
        log().info(u"Removed launch at login"_s);
    else if (!item.isEnabled())
        log().info(u"Launch at login was already removed"_s);
    else
        log().error(u"Failed to remove launch at login: "_s + *failure);
}

// Works in three stages: the tool's link, then the database files, then the folders that held
// them. The folders must come last, because they are removed only when empty.
void ResetManager::removeCLISymlink()
{
    // Existence follows the link: a link whose tool is gone counts as absent.
    const QString binary = CLIInstaller::binaryPath();
    if (QFileInfo::exists(binary)) {
        if (const std::optional<QString> failure = removeItem(binary))
            log().error(u"Failed to remove CLI symlink: "_s + *failure);
        else
            log().info(u"Removed CLI symlink"_s);
    }

    // Covers six paths, three for each database: quellix.db, quellix.db-wal and quellix.db-shm,
    // and the same for zuvra.db. The last two of each are SQLite's write-ahead log and its
    // shared-memory index, which belong to the database and go with it.
    for (const QString &database : {serviceDatabase(), siblingDatabase()}) {
        for (const QString &path : {database, database + u"-wal"_s, database + u"-shm"_s}) {
            if (!QFileInfo::exists(path))
                continue;
            // One file that cannot be removed is logged and the loop moves on to the next.
            if (const std::optional<QString> failure = removeItem(path))
                log().error(u"Failed to remove database: "_s + *failure);
            else
                log().info(u"Removed database file: "_s + path);
        }
    }

    // A folder that holds anything else is kept, with its contents. Only one left empty by the
    // stage above, or empty before, is removed.
    for (const QString &folder : {serviceSupportFolder(), siblingSupportFolder()}) {
        if (!QFileInfo::exists(folder))
            continue;
        QString error;
        const std::optional<bool> empty = isEmptyFolder(folder, &error);
        // No value means the folder could not be listed, which is different from "not empty": the
        // first is logged as an error, the second is passed over silently.
        if (!empty) {
            log().error(u"Could not remove directory "_s + folder + u": "_s + error);
            continue;
        }
        if (!*empty)
            continue;
        // rmdir() refuses a folder with content, so a file created after the check above still
        // keeps its folder.
        if (::rmdir(QFile::encodeName(folder).constData()) != 0)
            log().error(u"Could not remove directory "_s + folder + u": "_s + errnoText());
        else
            log().info(u"Removed empty directory: "_s + folder);
    }
}

void ResetManager::removeClaudeSkill()
{
    AgentRemoval::removeClaudeSkill();
}

// Shared by the Claude Code and Cursor steps, which differ only in path and label. Codex goes
// through a removal of its own in AgentRemoval. `tool` must be read before removeCLISymlink()
// runs, as performReset() does.
void ResetManager::removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool)
{
    AgentRemoval::removeMCPEntry(path, label, tool);
}

void ResetManager::removeClaudeCodeMCP(const OwnServers::Tool &tool)
{
    removeMCPEntry(ClaudeCodeInstaller::configPath(), u"Claude Code MCP"_s, tool);
}

void ResetManager::removeClaudeCodePermissions()
{
    ClaudeSettingsHelper::removePermissions();
}

void ResetManager::removeCursorMCP(const OwnServers::Tool &tool)
{
    removeMCPEntry(CursorInstaller::mcpConfigPath(), u"Cursor MCP"_s, tool);
}

void ResetManager::removeCodexMCP(const OwnServers::Tool &tool)
{
    AgentRemoval::removeCodexMCP(tool);
}

void ResetManager::removeCodexSkill()
{
    AgentRemoval::removeCodexSkill();
}

namespace {
// Removes a folder of the app's with everything in it; `what` names it in the log lines.
void removeOwnFolder(const QString &path, const QString &what)
{
    // An absent folder is normal and gets only a debug line, with the first letter raised: "update
    // cache" becomes "Update cache not found".
    if (!QFileInfo::exists(path)) {
        log().debug(what.left(1).toUpper() + what.mid(1) + u" not found"_s);
        return;
    }
    // Unlike the support folders in removeCLISymlink(), the folder goes even when it is full, so
    // `path` must be one that belongs to the app alone.
    if (const std::optional<QString> failure = removeItem(path))
        log().error(u"Failed to remove "_s + what + u": "_s + *failure);
    else
        log().info(u"Removed "_s + what);
}
} // namespace

// Takes the tool's whole install directory, not selected files in it.
void ResetManager::removeInvestigationStorage()
{
    removeOwnFolder(Constants::CLI::installDirectory(), u"investigation storage"_s);
}

void ResetManager::removeUpdateCache()
{
    // The app's cache folder holds the update downloads (an interrupted update leaves one).
    removeOwnFolder(AppInfo::cacheDirectory(), u"update cache"_s);
}

} // namespace quellix
