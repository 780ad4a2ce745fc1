/*
 * Installs the Claude Code integration and refreshes an installed skill. installClaudeCodeSkill
 * passes performInstall to one shared InstallRun; there the IntegrationConfig flag chooses between
 * the plugin and the skill file, and both paths add the MCP entry through ClaudeCodeInstaller. The
 * entry is written before the skill file, under the same InstallTicket. ensureSkillUpdated does
 * not join that run: it fetches the text first, then does its file work as one AgentFileWorker
 * job.
 */
#include "integrations/ClaudeCodeSkillInstaller.h"

#include "base/AnalyticsEvents.h"
#include "base/DialogHelper.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/InstallRun.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/SkillFile.h"

namespace quellix {

namespace {
const OLogger &skillLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("skill"));
    return logger;
}

InstallRun &skillInstallRun()
{
    // A function-local static, so every caller gets the same object and overlapping installs meet
    // in one run; a run made per call would have nothing to join.
    static InstallRun run;
    return run;
}
} // namespace

QString ClaudeCodeSkillInstaller::skillDirectory()
{
    // installToDirectory builds the same path from "<home>/.claude" and "/skills/quellix". The two
    // must change together, or ensureSkillUpdated would look in a folder the install does not
    // write.
    return HomeDirectory::real() + QStringLiteral("/.claude/skills/quellix");
}

QCoro::Task<InstallOutcome> ClaudeCodeSkillInstaller::installClaudeCodeSkill(bool silent)
{
    if (UITestMode::isActive())
        co_return InstallOutcome::failed;
    const QString folder = HomeDirectory::real() + QStringLiteral("/.claude");
    // performInstall takes the folder by value, so its coroutine keeps a copy of its own and does
    // not lean on this frame or on the lambda across its awaits.
    QCoro::Task<InstallOutcome> joined = skillInstallRun().join([folder, silent] { return performInstall(folder, silent); });
    const InstallOutcome outcome = co_await joined;
    co_return outcome;
}

SkillFile::LogLines ClaudeCodeSkillInstaller::skillLogLines()
{
    // Matched to the fields of SkillFile::LogLines by position, so the order here decides which
    // event logs which text.
    return {QStringLiteral("Skill not written: session expired, re-auth triggered"), QStringLiteral("Failed to write skill"),
            QStringLiteral("Skill written: "), QStringLiteral("Failed to create skill directory"),
            QStringLiteral("Skill not written: Claude Code was uninstalled meanwhile")};
}

QCoro::Task<bool> ClaudeCodeSkillInstaller::installToDirectory(QString installFolder, InstallTicket ticket)
{
    skillLog().info(QStringLiteral("Installing skill to: ") + installFolder);
    QCoro::Task<bool> install =
        SkillFile::install(installFolder + QStringLiteral("/skills/quellix"), skillLogLines(), skillLog(), ticket);
    const bool written = co_await install;
    co_return written;
}

QCoro::Task<> ClaudeCodeSkillInstaller::ensureSkillUpdated()
{
    if (UITestMode::isActive())
        co_return;
    const QString folder = skillDirectory();
    // Spares the fetch when there is nothing to refresh. The answer can go stale during the wait,
    // so the worker's job asks again before it writes.
    if (!AgentConfigFile::exists(folder)) {
        skillLog().debug(QStringLiteral("Skill not installed, skipping update"));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> fetching = SkillFile::fetch(skillLogLines(), skillLog());
    const std::optional<QByteArray> text = co_await fetching;
    // The rollout flag reads the keychain profile's cache, which answers on the main thread.
    const bool includingSkill = !IntegrationConfig::enabled();
    // One piece of the worker's work: a removal asked while the text was on its way has taken
    // the folder, and then nothing of the integration is written back.
    QCoro::Task<bool> refresh = AgentFileWorker::run([folder, text, includingSkill] {
        if (!AgentConfigFile::exists(folder)) {
            skillLog().debug(QStringLiteral("Skill removed meanwhile, skipping update"));
            return false;
        }
        // `text` is tested first because it may be empty after the fetch, and dereferencing it
        // then would be undefined.
        if (text && SkillFile::writeNow(folder, *text, skillLogLines(), skillLog()))
            skillLog().info(QStringLiteral("Skill updated"));
        return ClaudeCodeInstaller::writeEntryAndPermissions(includingSkill, false);
    });
    const bool entry = co_await refresh;
    // False stands for a folder that vanished as well as for an entry refresh that reported false;
    // the block rule is applied after neither.
    if (entry) {
        QCoro::Task<> block = ClaudeCodeInstaller::applyRemoteMCPBlockRule();
        co_await block;
    }
}

QCoro::Task<InstallOutcome> ClaudeCodeSkillInstaller::performInstall(QString installFolder, bool silent)
{
    // Taken by the entry's write; the skill's write, later, asks it.
    const InstallTicket ticket(InstallTicket::Agent::claudeCode);
    bool ok = false;
    if (IntegrationConfig::enabled()) {
        // The tool installs the plugin; the app adds the MCP entry and its permission.
        QCoro::Task<IntegrationConfig::PluginInstall> plugin =
            IntegrationConfig::installPlugin(IntegrationConfig::Harness::claudeCode, IntegrationConfig::Trigger::setupUI);
        const IntegrationConfig::PluginInstall answer = co_await plugin;
        // Every answer but `kept` ends the run here, before the MCP entry is touched, so a failed
        // plugin leaves no entry from this run.
        if (answer != IntegrationConfig::PluginInstall::kept) {
            if (!silent)
                showErrorDialog();
            co_return answer == IntegrationConfig::PluginInstall::cliTooOld ? InstallOutcome::cliTooOld
                                                                             : InstallOutcome::failed;
        }
        QCoro::Task<bool> mcp = ClaudeCodeInstaller::installMCPConfig(ticket);
        ok = co_await mcp;
    } else {
        // The app writes the skill itself; a written MCP entry stays when the skill fails.
        QCoro::Task<bool> mcp = ClaudeCodeInstaller::installMCPConfig(ticket);
        // A false here does not stop the skill's write: with the entry failed and the skill
        // written, the skill stays and the outcome is still `failed`.
        ok = co_await mcp;
        QCoro::Task<bool> skill = installToDirectory(installFolder, ticket);
        const bool skillWritten = co_await skill;
        if (!skillWritten) {
            if (!silent)
                showErrorDialog();
            co_return InstallOutcome::failed;
        }
    }
    skillLog().track(SkillInstalled());
    if (!silent) {
        if (ok)
            showSuccessDialog();
        else
            showErrorDialog();
    }
    co_return ok ? InstallOutcome::installed : InstallOutcome::failed;
}

void ClaudeCodeSkillInstaller::showSuccessDialog()
{
    const QString message = IntegrationConfig::enabled()
        ? QStringLiteral("Plugin and MCP server configured. Restart Claude Code to use the Quellix tools.")
        : QStringLiteral("Skill and MCP server configured. Restart Claude Code to use the Quellix tools.");
    DialogHelper::showInfo(QStringLiteral("Claude Code integration installed"), message, true);
}

void ClaudeCodeSkillInstaller::showErrorDialog()
{
    DialogHelper::showError(QStringLiteral("Installation failed"),
                            QStringLiteral("Could not install the skill. Check the Quellix Desktop log for details."),
                            true);
}

} // namespace quellix
