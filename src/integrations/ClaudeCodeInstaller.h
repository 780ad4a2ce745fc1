#pragma once

#include "integrations/InstallTicket.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The service's MCP entry in Claude Code's ".claude.json", with the permissions and the
// remote-MCP block rule that go with it. Static only; called on the main thread, the file
// work runs on the agent-file worker.
class ClaudeCodeInstaller {
public:
    ClaudeCodeInstaller() = delete;

    // <home>/.claude.json
    static QString configPath();

    // Writes the entry; when that worked, the permissions (the skill pattern only while the
    // plugin rollout is off) and the block rule with the tool's proxy setting. True when the
    // entry was written. An installation passes its ticket, which the entry's write takes.
    static QCoro::Task<bool> installMCPConfig(std::optional<InstallTicket> ticket = std::nullopt);
    // Rewrites an existing entry (current or legacy name); adds none. Called at every launch.
    // The look for an entry and the rewrite are one piece of the worker's work, so a removal
    // asked meanwhile runs before or after both, never between them.
    static QCoro::Task<> ensureMCPUpdated();
    // Proxy off: unblock. Proxy on, rollout on and ".claude.json" holds the entry: block.
    // Otherwise nothing.
    static QCoro::Task<> syncRemoteMCPBlock(bool proxyEnabled);
    // The block rule with the tool's proxy setting.
    static QCoro::Task<> applyRemoteMCPBlockRule();

    // The entry and, when it was written, the permissions, on the calling thread (the
    // agent-file worker). With `onlyOverAnEntry`, nothing is written unless the file holds an
    // entry of ours. True when the entry was written.
    static bool writeEntryAndPermissions(bool includingSkill, bool onlyOverAnEntry);

private:
    static QCoro::Task<bool> writeEntry(bool onlyOverAnEntry, std::optional<InstallTicket> ticket);
};

} // namespace quellix
