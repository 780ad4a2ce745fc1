/*
 * Writes the MCP entry to ".claude.json" and brings the permissions and the remote block rule in
 * line with it. Installation and the refresh at launch share writeEntry(), which reads the rollout
 * flag on the calling thread, does the file work as one worker job and, only if the entry was
 * written, applies the block rule.
 */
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

bool ClaudeCodeInstaller::writeEntryAndPermissions(bool includingSkill, bool onlyOverAnEntry)
{
    const QString path = configPath();
    // This false also makes writeEntry() skip the block rule, so without an entry a launch changes
    // nothing.
    if (onlyOverAnEntry && !MCPConfigHelper::hasServer(path))
        return false;
    if (!MCPConfigHelper::installServer(path, QStringLiteral("Claude Code")))
        return false;
    ClaudeSettingsHelper::installPermissions(includingSkill);
    return true;
}

QCoro::Task<bool> ClaudeCodeInstaller::writeEntry(bool onlyOverAnEntry, std::optional<InstallTicket> ticket)
{
    // The rollout flag reads the keychain profile's cache, which answers on the main thread.
    const bool includingSkill = !IntegrationConfig::enabled();
    QCoro::Task<bool> write = AgentFileWorker::run([includingSkill, onlyOverAnEntry, ticket] {
        // Taken inside the job, directly before the write, so it falls in the worker's order with
        // any removal.
        if (ticket)
            ticket->take();
        return writeEntryAndPermissions(includingSkill, onlyOverAnEntry);
    });
    const bool ok = co_await write;
    if (ok) {
        QCoro::Task<> block = applyRemoteMCPBlockRule();
        co_await block;
    }
    co_return ok;
}

QCoro::Task<bool> ClaudeCodeInstaller::installMCPConfig(std::optional<InstallTicket> ticket)
{
    QCoro::Task<bool> write = writeEntry(false, std::move(ticket));
    const bool ok = co_await write;
    co_return ok;
}

QCoro::Task<> ClaudeCodeInstaller::ensureMCPUpdated()
{
    QCoro::Task<bool> write = writeEntry(true, std::nullopt);
    co_await write;
}

QCoro::Task<> ClaudeCodeInstaller::applyRemoteMCPBlockRule()
{
    QCoro::Task<bool> proxy = MCPProxyPreference::isEnabled();
    const bool proxyEnabled = co_await proxy;
    QCoro::Task<> block = syncRemoteMCPBlock(proxyEnabled);
    co_await block;
}

QCoro::Task<> ClaudeCodeInstaller::syncRemoteMCPBlock(bool proxyEnabled)
{
    // Unblocking asks for neither the rollout nor an entry, so an old rule goes in either case.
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
        // Checked inside the job, so a removal queued earlier has finished and no block is added
        // for an entry already gone.
        if (MCPConfigHelper::hasServer(path))
            ClaudeSettingsHelper::blockRemoteMCP();
    });
    co_await block;
}

} // namespace quellix
