#include "integrations/ClaudeCodeSkillInstaller.h"

#include "base/AnalyticsEvents.h"
#include "base/DialogHelper.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/InstallRun.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/SkillFile.h"

#include <QDir>

namespace quellix {

namespace {
const OLogger &skillLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("skill"));
    return logger;
}

InstallRun &skillInstallRun()
{
    static InstallRun run;
    return run;
}
} // namespace

QString ClaudeCodeSkillInstaller::skillDirectory()
{
    return HomeDirectory::real() + QStringLiteral("/.claude/skills/quellix");
}

QCoro::Task<InstallOutcome> ClaudeCodeSkillInstaller::installClaudeCodeSkill(bool silent)
{
    if (UITestMode::isActive())
        co_return InstallOutcome::failed;
    const QString folder = HomeDirectory::real() + QStringLiteral("/.claude");
    QCoro::Task<InstallOutcome> joined = skillInstallRun().join([folder, silent] { return performInstall(folder, silent); });
    const InstallOutcome outcome = co_await joined;
    co_return outcome;
}

QCoro::Task<bool> ClaudeCodeSkillInstaller::writeSkillFile(QString folder)
{
    return SkillFile::write(std::move(folder),
                            {QStringLiteral("Skill not written: session expired, re-auth triggered"),
                             QStringLiteral("Failed to write skill"), QStringLiteral("Skill written: ")},
                            skillLog());
}

QCoro::Task<bool> ClaudeCodeSkillInstaller::installToDirectory(QString installFolder)
{
    skillLog().info(QStringLiteral("Installing skill to: ") + installFolder);
    const QString skillFolder = installFolder + QStringLiteral("/skills/quellix");
    if (!QDir().mkpath(skillFolder)) {
        const AgentConfigFile::FileError error(QStringLiteral("Could not create ") + skillFolder);
        skillLog().error(QStringLiteral("Failed to create skill directory"), &error);
        co_return false;
    }
    QCoro::Task<bool> write = writeSkillFile(skillFolder);
    const bool written = co_await write;
    co_return written;
}

QCoro::Task<> ClaudeCodeSkillInstaller::ensureSkillUpdated()
{
    if (UITestMode::isActive())
        co_return;
    if (!AgentConfigFile::exists(skillDirectory())) {
        skillLog().debug(QStringLiteral("Skill not installed, skipping update"));
        co_return;
    }
    QCoro::Task<bool> write = writeSkillFile(skillDirectory());
    const bool written = co_await write;
    if (written)
        skillLog().info(QStringLiteral("Skill updated"));
    QCoro::Task<bool> mcp = ClaudeCodeInstaller::installMCPConfig();
    co_await mcp;
}

QCoro::Task<InstallOutcome> ClaudeCodeSkillInstaller::performInstall(QString installFolder, bool silent)
{
    bool ok = false;
    if (IntegrationConfig::enabled()) {
        // The tool installs the plugin; the app adds the MCP entry and its permission.
        QCoro::Task<IntegrationConfig::PluginInstall> plugin =
            IntegrationConfig::installPlugin(IntegrationConfig::Harness::claudeCode, IntegrationConfig::Trigger::setupUI);
        const IntegrationConfig::PluginInstall answer = co_await plugin;
        if (answer != IntegrationConfig::PluginInstall::kept) {
            if (!silent)
                showErrorDialog();
            co_return answer == IntegrationConfig::PluginInstall::cliTooOld ? InstallOutcome::cliTooOld
                                                                             : InstallOutcome::failed;
        }
        QCoro::Task<bool> mcp = ClaudeCodeInstaller::installMCPConfig();
        ok = co_await mcp;
    } else {
        // The app writes the skill itself; a written MCP entry stays when the skill fails.
        QCoro::Task<bool> mcp = ClaudeCodeInstaller::installMCPConfig();
        ok = co_await mcp;
        QCoro::Task<bool> skill = installToDirectory(installFolder);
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
