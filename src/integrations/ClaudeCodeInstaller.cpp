#include "integrations/ClaudeCodeInstaller.h"

#include "base/HomeDirectory.h"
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
    const bool ok = MCPConfigHelper::installServer(configPath(), QStringLiteral("Claude Code"));
    if (ok) {
        ClaudeSettingsHelper::installPermissions(!IntegrationConfig::enabled());
        QCoro::Task<bool> proxy = MCPProxyPreference::isEnabled();
        const bool proxyEnabled = co_await proxy;
        syncRemoteMCPBlock(proxyEnabled);
    }
    co_return ok;
}

QCoro::Task<> ClaudeCodeInstaller::ensureMCPUpdated()
{
    if (!MCPConfigHelper::hasServer(configPath()))
        co_return;
    QCoro::Task<bool> install = installMCPConfig();
    co_await install;
}

void ClaudeCodeInstaller::syncRemoteMCPBlock(bool proxyEnabled)
{
    if (!proxyEnabled) {
        ClaudeSettingsHelper::unblockRemoteMCP();
        return;
    }
    if (IntegrationConfig::enabled() && MCPConfigHelper::hasServer(configPath()))
        ClaudeSettingsHelper::blockRemoteMCP();
}

} // namespace quellix
