#pragma once

#include "integrations/OwnServers.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace quellix {

// Taking the service's integration away from one coding agent: its plugin (through the tool),
// skill folders, MCP entries and, for Claude Code, its permissions and the remote-MCP block.
// The factory reset removes the same things for every agent at once. Every write is atomic;
// an unreadable, unparseable, read-only or foreign-owned file is left alone. Nothing throws;
// every outcome is a log line under "reset". In UI-test mode nothing happens.
//
// The entries removed from an agent's file are, of the listed server names, the first one
// found and every other one whose command runs the app's tool (OwnServers); a listed entry
// left in place gets a log line.
namespace AgentRemoval {

// The server names looked for, in order (the sibling agent's, then the display-name and the
// identifier spellings, each with its development variant).
QStringList serverNames();

// Called on the main thread; the file work runs on the agent-file worker, as one piece, after
// every read-edit-write asked before it and before every one asked after it. True when nothing
// that was to go is left (false after a logged failure: a file that could not be read, parsed
// or written).
QCoro::Task<bool> uninstallClaudeCode();
QCoro::Task<bool> uninstallCodex();
QCoro::Task<bool> uninstallCursor();

// The building blocks: synchronous, on the agent-file worker (any thread). Each logs its
// outcome and returns false after a failure.
bool removeClaudeSkill();
bool removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool);
bool removeCodexMCP(const OwnServers::Tool &tool);
bool removeCodexSkill();

// The app's tool as the agents' entries name it, read on the calling thread. `bundled`: the
// tool beside the app (GoCommandRunner::binaryURL(), read on the main thread).
OwnServers::Tool ourTool(const std::optional<QString> &bundled);

} // namespace AgentRemoval

} // namespace quellix
