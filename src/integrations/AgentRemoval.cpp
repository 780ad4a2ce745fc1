#include "integrations/AgentRemoval.h"

#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/UITestMode.h"
#include "core/GoCommandRunner.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"

#include <functional>
#include <optional>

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

void logKept(const QStringList &kept, const QString &where)
{
    for (const QString &name : kept)
        log().info(QStringLiteral("Kept ") + name + QStringLiteral(" in ") + where
                   + QStringLiteral(": it does not run the Quellix tool"));
}

// The agent's files on the worker, then the closing line.
QCoro::Task<bool> removeFiles(QString agent, std::function<bool(const OwnServers::Tool &)> files)
{
    const std::optional<QString> bundled = GoCommandRunner::binaryURL();
    QCoro::Task<bool> work = AgentFileWorker::run([bundled, files = std::move(files)] {
        return files(AgentRemoval::ourTool(bundled));
    });
    const bool ok = co_await work;
    if (ok)
        log().info(agent + QStringLiteral(" integration uninstalled"));
    else
        log().error(agent + QStringLiteral(" integration not fully uninstalled; see the lines above"));
    co_return ok;
}

} // namespace

QStringList AgentRemoval::serverNames()
{
    return {QStringLiteral("zuvra"), QStringLiteral("zuvra-dev"), QStringLiteral("Quellix"),
            QStringLiteral("Quellix-dev"), QStringLiteral("quellix"), QStringLiteral("quellix-dev")};
}

OwnServers::Tool AgentRemoval::ourTool(const std::optional<QString> &bundled)
{
    return OwnServers::Tool::current(bundled);
}

bool AgentRemoval::removeClaudeSkill()
{
    bool ok = true;
    for (const QString &name : {QStringLiteral("zuvra"), QStringLiteral("quellix")}) {
        const QString folder = home(QStringLiteral(".claude/skills/") + name);
        if (!AgentConfigFile::exists(folder))
            continue;
        if (const std::optional<QString> failure = removeItem(folder)) {
            log().error(QStringLiteral("Failed to remove Claude Code skill at ") + name + QStringLiteral(": ") + *failure);
            ok = false;
        } else {
            log().info(QStringLiteral("Removed Claude Code skill at ") + name);
        }
    }
    return ok;
}

bool AgentRemoval::removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool)
{
    const MCPConfigHelper::Removal removal = MCPConfigHelper::removeServer(path, serverNames(), tool);
    switch (removal.result) {
    case MCPConfigHelper::Removal::Result::fileMissing:
        log().debug(label + QStringLiteral(" config not found"));
        return true;
    case MCPConfigHelper::Removal::Result::failed:
        log().error(QStringLiteral("Failed to update ") + label + QStringLiteral(" config: ") + removal.error);
        return false;
    case MCPConfigHelper::Removal::Result::noServers:
        log().debug(label + QStringLiteral(" has no servers"));
        return true;
    case MCPConfigHelper::Removal::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in ") + label + QStringLiteral(" config"));
        return true;
    case MCPConfigHelper::Removal::Result::removed:
        log().info(QStringLiteral("Removed Quellix from ") + label + QStringLiteral(" config"));
        logKept(removal.kept, label + QStringLiteral(" config"));
        return true;
    }
    return false;
}

bool AgentRemoval::removeCodexMCP(const OwnServers::Tool &tool)
{
    const CodexInstaller::ConfigRemoval removal = CodexInstaller::removeServerBlocks(serverNames(), tool);
    switch (removal.result) {
    case CodexInstaller::ConfigRemoval::Result::fileMissing:
        log().debug(QStringLiteral("Codex config.toml not found"));
        return true;
    case CodexInstaller::ConfigRemoval::Result::failed:
        log().error(QStringLiteral("Failed to update Codex config.toml: ") + removal.error);
        return false;
    case CodexInstaller::ConfigRemoval::Result::notPresent:
        log().debug(QStringLiteral("Quellix not in Codex config"));
        return true;
    case CodexInstaller::ConfigRemoval::Result::removed:
        log().info(QStringLiteral("Removed Quellix from Codex config.toml"));
        logKept(removal.kept, QStringLiteral("Codex config.toml"));
        return true;
    }
    return false;
}

bool AgentRemoval::removeCodexSkill()
{
    const QString folder = CodexInstaller::skillDirectory();
    if (!AgentConfigFile::exists(folder)) {
        log().debug(QStringLiteral("Codex skill not found"));
        return true;
    }
    if (const std::optional<QString> failure = removeItem(folder)) {
        log().error(QStringLiteral("Failed to remove Codex skill: ") + *failure);
        return false;
    }
    log().info(QStringLiteral("Removed Codex skill"));
    return true;
}

QCoro::Task<bool> AgentRemoval::uninstallClaudeCode()
{
    if (UITestMode::isActive())
        co_return true;
    QCoro::Task<> plugin = removeIntegration(IntegrationConfig::Harness::claudeCode);
    co_await plugin;
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Claude Code"), [](const OwnServers::Tool &tool) {
        bool ok = removeClaudeSkill();
        ok = removeMCPEntry(ClaudeCodeInstaller::configPath(), QStringLiteral("Claude Code MCP"), tool) && ok;
        ok = ClaudeSettingsHelper::removePermissions() && ok;
        ok = ClaudeSettingsHelper::unblockRemoteMCP() && ok;
        return ok;
    });
    const bool ok = co_await files;
    co_return ok;
}

QCoro::Task<bool> AgentRemoval::uninstallCodex()
{
    if (UITestMode::isActive())
        co_return true;
    QCoro::Task<> plugin = removeIntegration(IntegrationConfig::Harness::codex);
    co_await plugin;
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Codex"), [](const OwnServers::Tool &tool) {
        bool ok = removeCodexSkill();
        ok = removeCodexMCP(tool) && ok;
        return ok;
    });
    const bool ok = co_await files;
    co_return ok;
}

QCoro::Task<bool> AgentRemoval::uninstallCursor()
{
    if (UITestMode::isActive())
        co_return true;
    QCoro::Task<bool> files = removeFiles(QStringLiteral("Cursor"), [](const OwnServers::Tool &tool) {
        return removeMCPEntry(CursorInstaller::mcpConfigPath(), QStringLiteral("Cursor MCP"), tool);
    });
    const bool ok = co_await files;
    co_return ok;
}

} // namespace quellix
