/*
 * Adds the Quellix server block to Codex's config.toml, takes it out again, and keeps the skill
 * file next to it fresh. Installing and removing follow one path: the bytes are read and checked
 * as UTF-8, CodexConfigText computes a new text from them, and writeConfig() backs up the old text
 * before replacing it. An unreadable file or a refused edit ends that path before anything is
 * written. The coroutines decide the order of steps and show the dialogs, while the edits of the
 * configuration run as pieces of work on AgentFileWorker. An install writes the block first and
 * the skill second, tied together by one InstallTicket.
 */
#include "integrations/CodexInstaller.h"

#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "base/DialogHelper.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/CodexConfigText.h"
#include "integrations/InstallRun.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"
#include "integrations/SkillFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>

namespace quellix {

namespace {
const OLogger &codexLog()
{
    // Built on the first call; C++ makes that initialisation thread-safe, which matters because
    // both the coroutines and the worker's lambdas log through it.
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("codex"));
    return logger;
}

InstallRun &codexInstallRun()
{
    // One object for the whole process: installCodex() can only join a run in progress if each
    // call reaches the same InstallRun.
    static InstallRun run;
    return run;
}

// The file's bytes when they can be read and are UTF-8 text; none with `error` otherwise.
std::optional<QByteArray> readUtf8(const QString &path, QString *error)
{
    AgentConfigFile::ReadResult read = AgentConfigFile::read(path);
    if (!read.bytes) {
        *error = read.error;
        return std::nullopt;
    }
    // Stateless makes a multi-byte sequence cut off at the end of the file an error; a stateful
    // decoder would keep the partial bytes and wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy and the conversion to QString is what runs it, so the variable must stay
    // although its text is not used: hasError() has nothing to report before that.
    [[maybe_unused]] const QString text = decoder.decode(*read.bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("The file is not valid UTF-8");
        return std::nullopt;
    }
    // The original bytes go back, not the decoded text, so a byte order mark and the line endings
    // reach the editor untouched. The move is explicit because a member of a local is not moved
    // implicitly.
    return std::move(read.bytes);
}

// Logs why an edit did not happen; true when it did.
bool edited(const CodexConfigText::Edit &edit, const QString &unparseableLine, const QString &refusedLine)
{
    // An edit that changed nothing counts as done too; writeConfig() then finds equal texts and
    // skips the write.
    if (edit.result == CodexConfigText::Edit::Result::edited)
        return true;
    const AgentConfigFile::FileError error(edit.reason);
    codexLog().error(edit.result == CodexConfigText::Edit::Result::unparseable ? unparseableLine : refusedLine, &error);
    return false;
}
} // namespace

QString CodexInstaller::codexDirectory()
{
    return HomeDirectory::real() + QStringLiteral("/.codex");
}

QString CodexInstaller::configPath()
{
    return codexDirectory() + QStringLiteral("/config.toml");
}

QString CodexInstaller::skillDirectory()
{
    return codexDirectory() + QStringLiteral("/skills/quellix");
}

QString CodexInstaller::backupPath(const QString &configPath)
{
    // The name is fixed, so there is one backup per configuration and a newer one replaces it:
    // "config.toml" gives "config.toml.quellix.bak".
    return configPath + QStringLiteral(".quellix.bak");
}

bool CodexInstaller::hasServer()
{
    const QString path = configPath();
    if (!AgentConfigFile::exists(path))
        return false;
    QString error;
    // The read error is dropped: an unreadable file simply counts as holding no server, so
    // ensureMCPUpdated() leaves it alone.
    const std::optional<QByteArray> text = readUtf8(path, &error);
    return text && CodexConfigText::hasServer(*text, MCPConfigHelper::allServerNames());
}

bool CodexInstaller::writeConfig(const QByteArray &newText, const std::optional<QByteArray> &oldText, const QString &path,
                                 QString *error)
{
    // Must come before the backup. Say an install turns text A into B and backs up A; a second
    // install computes B from B, and without this return it would overwrite the backup with B and
    // lose A.
    if (oldText && *oldText == newText)
        return true;
    // A configuration that may not be rewritten gets no backup either.
    if (const std::optional<QString> refusal = AgentConfigFile::writeRefusal(path)) {
        *error = *refusal;
        return false;
    }
    // No old text means there was no file, so there is nothing to back up. An existing empty file
    // still gets an empty backup.
    if (oldText) {
        // The backup holds the same text as the configuration, so it gets the same mode.
        const std::optional<mode_t> mode = AgentConfigFile::permissionBits(path);
        const QString backup = backupPath(path);
        const QString backupTarget = AgentConfigFile::writeTarget(backup);
        if (mode && AgentConfigFile::permissionBits(backupTarget)) {
            // An earlier backup may be more open than the configuration is now.
            if (::chmod(QFile::encodeName(backupTarget).constData(), *mode) != 0) {
                *error = QStringLiteral("Could not restrict the backup's mode");
                return false;
            }
        }
        // The backup comes first and its failure ends the call, so the configuration is only
        // replaced once its old text is stored. If the configuration's mode could not be read, the
        // backup gets the mode for new files.
        if (!AgentConfigFile::writeAtomically(backup, *oldText, error, mode.value_or(AgentConfigFile::kNewFileMode)))
            return false;
    }
    return AgentConfigFile::writeAtomically(path, newText, error);
}

bool CodexInstaller::installMCPConfig()
{
    if (UITestMode::isActive())
        return false;
    const QString path = configPath();
    codexLog().info(QStringLiteral("Installing MCP config to: %1 as %2").arg(path, MCPConfigHelper::serverName()));

    // Stays without a value when the file is missing, which differs from an existing empty file:
    // both are edited as empty text, but only the second is backed up.
    std::optional<QByteArray> oldText;
    if (AgentConfigFile::exists(path)) {
        QString readError;
        oldText = readUtf8(path, &readError);
        // An unreadable file must not pass for a missing one: the edit would then start from empty
        // text and the write would replace the user's settings with our block alone.
        if (!oldText) {
            const AgentConfigFile::FileError error(readError);
            codexLog().error(QStringLiteral("Could not read existing config.toml, leaving it alone"), &error);
            return false;
        }
    }
    const CodexConfigText::Edit edit = CodexConfigText::withServer(oldText.value_or(QByteArray()), Constants::CLI::installPath());
    if (!edited(edit, QStringLiteral("Could not parse existing config.toml, leaving it alone"),
                QStringLiteral("Could not edit config.toml safely, leaving it alone")))
        return false;

    QString writeError;
    if (!writeConfig(edit.text, oldText, path, &writeError)) {
        const AgentConfigFile::FileError error(writeError);
        codexLog().error(QStringLiteral("Failed to write config.toml"), &error);
        return false;
    }
    codexLog().info(QStringLiteral("Codex MCP config installed as '%1'").arg(MCPConfigHelper::serverName()));
    return true;
}

CodexInstaller::ConfigRemoval CodexInstaller::removeServerBlocks(const QStringList &names, const OwnServers::Tool &tool,
                                                                 AgentConfigFile::Pass pass)
{
    ConfigRemoval removal;
    const QString path = configPath();
    if (!AgentConfigFile::exists(path))
        return removal;
    // Set ahead of the work, so each early return below reports a failure unless a later step has
    // put another result in its place.
    removal.result = ConfigRemoval::Result::failed;
    const std::optional<QByteArray> oldText = readUtf8(path, &removal.error);
    if (!oldText)
        return removal;
    // All servers are read, not just those in `names`, because one under an unlisted name is
    // removed too when its command runs the app's tool.
    const std::optional<QList<CodexConfigText::Server>> present = CodexConfigText::allServers(*oldText, &removal.error);
    if (!present)
        return removal;
    QStringList presentNames;
    for (const CodexConfigText::Server &server : *present)
        presentNames.append(server.name);
    const OwnServers::Choice choice = OwnServers::choose(names, presentNames, [&](const QString &name) {
        const auto server = std::find_if(present->begin(), present->end(),
                                         [&](const CodexConfigText::Server &s) { return s.name == name; });
        // A server whose command is missing or not a string has no `command` here and so never
        // counts as running the tool.
        return server != present->end() && server->command && tool.runs(*server->command);
    });
    // Filled before the outcome is known, so the caller sees the names left in place even when
    // nothing is removed or a later step fails.
    removal.kept = choice.kept;
    if (choice.removed.isEmpty()) {
        removal.result = ConfigRemoval::Result::notPresent;
        return removal;
    }
    // The same structural edit as every other one: a text that is not TOML, or that cannot be
    // edited without touching another value, is left as it is.
    const CodexConfigText::Edit edit = CodexConfigText::withoutServers(*oldText, choice.removed);
    if (edit.result != CodexConfigText::Edit::Result::edited) {
        removal.error = edit.reason;
        return removal;
    }
    // Compared before the blank ends are trimmed; otherwise a file with only a blank first line to
    // lose would be rewritten and reported as a removal.
    if (edit.text == *oldText) {
        removal.result = ConfigRemoval::Result::notPresent;
        return removal;
    }
    const QByteArray text = CodexConfigText::withoutBlankEnds(edit.text);
    // The check pass asks for the same refusal that writeConfig() asks for, then falls through to
    // the `removed` result below without writing.
    if (pass == AgentConfigFile::Pass::check) {
        // The backup goes into the same folder, which the refusal looks at too.
        if (const std::optional<QString> refusal = AgentConfigFile::writeRefusal(path)) {
            removal.error = *refusal;
            return removal;
        }
    } else if (!writeConfig(text, oldText, path, &removal.error)) {
        return removal;
    }
    // Reached only after the write succeeded or the check found no refusal, so `removed` never
    // lists blocks that a failed write left in the file.
    removal.result = ConfigRemoval::Result::removed;
    removal.removed = choice.removed;
    removal.error.clear();
    return removal;
}

QCoro::Task<> CodexInstaller::ensureMCPUpdated()
{
    // Question and install form one piece of work, so the install acts on the file that was just
    // looked at. Its result is not passed on; a failure shows only in the log.
    QCoro::Task<> refresh = AgentFileWorker::run([] {
        if (hasServer())
            installMCPConfig();
    });
    co_await refresh;
}

SkillFile::LogLines CodexInstaller::skillLogLines()
{
    // The lines are matched by position, so their order must follow the fields of
    // SkillFile::LogLines.
    return {QStringLiteral("Codex skill not written: session expired, re-auth triggered"),
            QStringLiteral("Failed to write Codex skill"), QStringLiteral("Codex skill written: "),
            QStringLiteral("Failed to create Codex skill directory"),
            QStringLiteral("Codex skill not written: Codex was uninstalled meanwhile")};
}

QCoro::Task<> CodexInstaller::ensureSkillUpdated()
{
    if (UITestMode::isActive())
        co_return;
    const QString folder = skillDirectory();
    // The folder is the sign that the skill was installed: without it nothing is fetched and the
    // configuration is not touched.
    if (!AgentConfigFile::exists(folder)) {
        codexLog().debug(QStringLiteral("Codex skill not installed, skipping update"));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> fetching = SkillFile::fetch(skillLogLines(), codexLog());
    const std::optional<QByteArray> text = co_await fetching;
    // One piece of the worker's work: a removal asked while the text was on its way has taken
    // the folder, and then nothing of the integration is written back.
    QCoro::Task<> refresh = AgentFileWorker::run([folder, text] {
        // The folder is checked a second time because the fetch above suspends, and the first
        // answer may be outdated by now.
        if (!AgentConfigFile::exists(folder)) {
            codexLog().debug(QStringLiteral("Codex skill removed meanwhile, skipping update"));
            return;
        }
        if (text && SkillFile::writeNow(folder, *text, skillLogLines(), codexLog()))
            codexLog().info(QStringLiteral("Codex skill updated"));
        // Runs even when the fetch brought no text or the skill could not be written. Unlike
        // ensureMCPUpdated() it does not ask hasServer() first, so a missing block is added.
        installMCPConfig();
    });
    co_await refresh;
}

QCoro::Task<bool> CodexInstaller::installSkillToDirectory(InstallTicket ticket)
{
    const QString folder = skillDirectory();
    codexLog().info(QStringLiteral("Installing Codex skill to: ") + folder);
    QCoro::Task<bool> install = SkillFile::install(folder, skillLogLines(), codexLog(), ticket);
    const bool written = co_await install;
    co_return written;
}

QCoro::Task<bool> CodexInstaller::ensureCodexDir(bool silent)
{
    if (AgentConfigFile::exists(codexDirectory()))
        co_return true;
    // A silent run must not open a dialog, so a missing directory simply ends it.
    if (silent)
        co_return false;
    DialogHelper::Confirmation asking = DialogHelper::confirmation(
        QStringLiteral("Codex settings not found"),
        QStringLiteral("The ~/.codex directory does not exist.\n\nMake sure Codex is installed and has been launched at least once."),
        {QStringLiteral("Create directory"), QStringLiteral("Cancel")}, DialogHelper::AlertStyle::informational,
        std::nullopt, true);
    const int choice = co_await asking;
    // The choice is an index into the button list: 0 is "Create directory", and anything else
    // counts as cancelling.
    if (choice != 0)
        co_return false;
    if (!QDir().mkpath(codexDirectory())) {
        const AgentConfigFile::FileError error(QStringLiteral("Could not create ") + codexDirectory());
        codexLog().error(QStringLiteral("Failed to create .codex directory"), &error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<InstallOutcome> CodexInstaller::installCodex(bool silent)
{
    // Checked before joining, so a UI test never starts a run.
    if (UITestMode::isActive())
        co_return InstallOutcome::failed;
    QCoro::Task<InstallOutcome> joined = codexInstallRun().join([silent] { return performInstall(silent); });
    const InstallOutcome outcome = co_await joined;
    co_return outcome;
}

QCoro::Task<InstallOutcome> CodexInstaller::performInstall(bool silent)
{
    // Keeps "Codex is not here" apart from a failure: ensureCodexDir() would also stop a silent
    // run, but its false turns into `failed` below.
    if (silent && !AgentConfigFile::exists(codexDirectory()))
        co_return InstallOutcome::unavailable;
    QCoro::Task<bool> ensuring = ensureCodexDir(silent);
    const bool ensured = co_await ensuring;
    // In a run that is not silent this means the user cancelled or the directory could not be
    // created; no error dialog follows.
    if (!ensured)
        co_return InstallOutcome::failed;

    bool success = false;
    // What is returned if `success` stays false; only the plugin's cliTooOld answer changes it.
    InstallOutcome failure = InstallOutcome::failed;
    // Taken by the block's write; the skill's write, later, asks it.
    const InstallTicket ticket(InstallTicket::Agent::codex);
    // The ticket is taken on the worker together with the write, not when the install starts, so
    // both belong to one piece of work.
    auto writeBlock = [ticket] {
        ticket.take();
        return installMCPConfig();
    };
    if (IntegrationConfig::enabled()) {
        QCoro::Task<IntegrationConfig::PluginInstall> plugin =
            IntegrationConfig::installPlugin(IntegrationConfig::Harness::codex, IntegrationConfig::Trigger::setupUI);
        const IntegrationConfig::PluginInstall answer = co_await plugin;
        // The block is written only once the plugin is kept; with any other answer the
        // configuration stays as it was. No skill file is written on this branch.
        if (answer == IntegrationConfig::PluginInstall::kept) {
            QCoro::Task<bool> mcp = AgentFileWorker::run(writeBlock);
            success = co_await mcp;
        } else if (answer == IntegrationConfig::PluginInstall::cliTooOld)
            failure = InstallOutcome::cliTooOld;
    } else {
        QCoro::Task<bool> mcpWrite = AgentFileWorker::run(writeBlock);
        const bool mcp = co_await mcpWrite;
        // The skill's step runs even if the block failed, but success needs both: a written block
        // with an unwritten skill still gives `failed`. It has to come second, since its write
        // asks the ticket that the block's write takes.
        QCoro::Task<bool> skill = installSkillToDirectory(ticket);
        const bool skillWritten = co_await skill;
        success = mcp && skillWritten;
    }

    if (success) {
        // Silent installs are counted as well; `silent` only holds back the dialogs.
        codexLog().track(CodexInstalled());
        GoCommandRunner::sendPulse(QStringLiteral("integration_installed"),
                                   {{QStringLiteral("integration"), QStringLiteral("codex")}});
        if (!silent)
            showSuccessDialog();
        co_return InstallOutcome::installed;
    }
    if (!silent)
        showErrorDialog();
    co_return failure;
}

void CodexInstaller::showSuccessDialog()
{
    // The switch that chose between plugin and skill in performInstall() also chooses the wording
    // here.
    const QString message = IntegrationConfig::enabled()
        ? QStringLiteral("Plugin and MCP server configured. Restart Codex to use the Quellix tools.")
        : QStringLiteral("Skill and MCP server configured. Restart Codex to use the Quellix tools.");
    DialogHelper::showInfo(QStringLiteral("Codex integration installed"), message, true);
}

void CodexInstaller::showErrorDialog()
{
    // One text serves every failure that reaches it, cliTooOld included; the returned outcome and
    // the log carry the difference.
    DialogHelper::showError(QStringLiteral("Installation failed"),
                            QStringLiteral("Could not install Codex integration. Check the Quellix Desktop log for details."),
                            true);
}

} // namespace quellix
