#include "integrations/AgentRemoval.h"

#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("reset"));
    return logger;
}

QString home(const QString &relative)
{
    return HomeDirectory::real() + QLatin1Char('/') + relative;
}

QCoro::Task<> removeIntegration(IntegrationConfig::Harness harness)
{
    // The tool's own outcome is logged by the sync; the files go either way.
    QCoro::Task<bool> run =
        IntegrationConfig::apply(IntegrationConfig::Action::uninstall, harness, IntegrationConfig::Trigger::resetUI);
    co_await run;
}

} // namespace

QStringList AgentRemoval::serverNames()
{
    return {QStringLiteral("zuvra"), QStringLiteral("zuvra-dev"), QStringLiteral("Quellix"),
            QStringLiteral("Quellix-dev"), QStringLiteral("quellix"), QStringLiteral("quellix-dev")};
}

void AgentRemoval::removeClaudeSkill()
{
    for (const QString &name : {QStringLiteral("zuvra"), QStringLiteral("quellix")}) {
        const QString folder = home(QStringLiteral(".claude/skills/") + name);
        if (!AgentConfigFile::exists(folder))
            continue;
        if (const std::optional<QString> failure = removeItem(folder))
            log().error(QStringLiteral("Failed to remove Claude Code skill at ") + name + QStringLiteral(": ") + *failure);
        else
            log().info(QStringLiteral("Removed Claude Code skill at ") + name);
    }
}

void AgentRemoval::removeMCPEntry(const QString &path, const QString &label, MCPConfigHelper::Which which)
{
    const MCPConfigHelper::Removal removal = MCPConfigHelper::removeServer(path, serverNames(), which);
    switch (removal.result) {
    case MCPConfigHelper::Removal::Result::fileMissing:
        log().debug(label + QStringLiteral(" config not found"));
        return;
    case MCPConfigHelper::Removal::Result::failed:
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + removal.error);
        return;
    case MCPConfigHelper::Removal::Result::noServers:
        log().debug(label + QStringLiteral(" has no servers"));
        return;
    case MCPConfigHelper::Removal::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in ") + label + QStringLiteral(" config"));
        return;
    case MCPConfigHelper::Removal::Result::removed:
        log().info(QStringLiteral("Removed Quellix from ") + label + QStringLiteral(" config"));
        return;
    }
}

void AgentRemoval::removeCodexMCP()
{
    const CodexInstaller::ConfigRemoval removal = CodexInstaller::removeServerBlocks(serverNames());
    switch (removal.result) {
    case CodexInstaller::ConfigRemoval::Result::fileMissing:
        log().debug(QStringLiteral("Codex config.toml not found"));
        return;
    case CodexInstaller::ConfigRemoval::Result::failed:
        log().error(QStringLiteral("Failed to update Codex config.toml: ") + removal.error);
        return;
    case CodexInstaller::ConfigRemoval::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in Codex config"));
        return;
    case CodexInstaller::ConfigRemoval::Result::removed:
        log().info(QStringLiteral("Removed Quellix from Codex config.toml"));
        return;
    }
}

void AgentRemoval::removeCodexSkill()
{
    const QString folder = CodexInstaller::skillDirectory();
    if (!AgentConfigFile::exists(folder)) {
        log().debug(QStringLiteral("Codex skill not found"));
        return;
    }
    if (const std::optional<QString> failure = removeItem(folder))
        log().error(QStringLiteral("Failed to remove Codex skill: ") + *failure);
    else
        log().info(QStringLiteral("Removed Codex skill"));
}

QCoro::Task<> AgentRemoval::uninstallClaudeCode()
{
    if (UITestMode::isActive())
        co_return;
    co_await removeIntegration(IntegrationConfig::Harness::claudeCode);
    removeClaudeSkill();
    removeMCPEntry(ClaudeCodeInstaller::configPath(), QStringLiteral("Claude Code MCP"));
    ClaudeSettingsHelper::removePermissions();
    ClaudeSettingsHelper::unblockRemoteMCP();
    log().info(QStringLiteral("Claude Code integration uninstalled"));
}

QCoro::Task<> AgentRemoval::uninstallCodex()
{
    if (UITestMode::isActive())
        co_return;
    co_await removeIntegration(IntegrationConfig::Harness::codex);
    removeCodexSkill();
    removeCodexMCP();
    log().info(QStringLiteral("Codex integration uninstalled"));
}

void AgentRemoval::uninstallCursor()
{
    if (UITestMode::isActive())
        return;
    removeMCPEntry(CursorInstaller::mcpConfigPath(), QStringLiteral("Cursor MCP"));
    log().info(QStringLiteral("Cursor integration uninstalled"));
}

} // namespace quellix
