#include "integrations/ClaudeCodeInstaller.h"

#include "base/HomeDirectory.h"
#include "integrations/AgentFileWorker.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/MCPConfigHelper.h"
#include "integrations/MCPProxyPreference.h"

namespace quellix {

QString ClaudeCodeInstaller::configPath()
{
    return HomeDirectory::real() + QStringLiteral("/.claude.json");
}

QCoro::Task<bool> ClaudeCodeInstaller::installMCPConfig()
{
    const QString path = configPath();
    QCoro::Task<bool> install =
        AgentFileWorker::run([path] { return MCPConfigHelper::installServer(path, QStringLiteral("Claude Code")); });
    const bool ok = co_await install;
    if (ok) {
        const bool includingSkill = !IntegrationConfig::enabled();
        QCoro::Task<bool> permissions =
            AgentFileWorker::run([includingSkill] { return ClaudeSettingsHelper::installPermissions(includingSkill); });
        co_await permissions;
        QCoro::Task<bool> proxy = MCPProxyPreference::isEnabled();
        const bool proxyEnabled = co_await proxy;
        QCoro::Task<> block = syncRemoteMCPBlock(proxyEnabled);
        co_await block;
    }
    co_return ok;
}

QCoro::Task<> ClaudeCodeInstaller::ensureMCPUpdated()
{
    const QString path = configPath();
    QCoro::Task<bool> has = AgentFileWorker::run([path] { return MCPConfigHelper::hasServer(path); });
    if (!co_await has)
        co_return;
    QCoro::Task<bool> install = installMCPConfig();
    co_await install;
}

QCoro::Task<> ClaudeCodeInstaller::syncRemoteMCPBlock(bool proxyEnabled)
{
    if (!proxyEnabled) {
        QCoro::Task<> unblock = AgentFileWorker::run([] { ClaudeSettingsHelper::unblockRemoteMCP(); });
        co_await unblock;
        co_return;
    }
    // The rollout flag reads the keychain profile's cache, which answers on the main thread.
    if (!IntegrationConfig::enabled())
        co_return;
    const QString path = configPath();
    QCoro::Task<> block = AgentFileWorker::run([path] {
        if (MCPConfigHelper::hasServer(path))
            ClaudeSettingsHelper::blockRemoteMCP();
    });
    co_await block;
}

} // namespace quellix
