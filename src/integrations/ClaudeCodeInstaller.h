#pragma once

#include <QString>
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
    // entry was written.
    static QCoro::Task<bool> installMCPConfig();
    // Rewrites an existing entry (current or legacy name); adds none. Called at every launch.
    static QCoro::Task<> ensureMCPUpdated();
    // Proxy off: unblock. Proxy on, rollout on and ".claude.json" holds the entry: block.
    // Otherwise nothing.
    static QCoro::Task<> syncRemoteMCPBlock(bool proxyEnabled);
};

} // namespace quellix
