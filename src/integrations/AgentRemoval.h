#pragma once

#include "integrations/AgentConfigFile.h"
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
// found, and every server, whatever its name, whose command runs the app's tool (OwnServers);
// a listed entry left in place gets a log line.
namespace AgentRemoval {

// The server names looked for, in order (the sibling agent's, then the display-name and the
// identifier spellings, each with its development variant).
QStringList serverNames();

// Called on the main thread; the file work runs on the agent-file worker, as one piece, after
// every read-edit-write asked before it and before every one asked after it. Every file and
// folder the removal will change is checked first: when one cannot be read, parsed or written,
// nothing is removed (the integration stays whole) and the result is false. True when nothing
// that was to go is left (false after a logged failure). An installation of the same agent
// that is still writing meanwhile writes nothing more (InstallTicket).
QCoro::Task<bool> uninstallClaudeCode();
QCoro::Task<bool> uninstallCodex();
QCoro::Task<bool> uninstallCursor();

// The building blocks: synchronous, on the agent-file worker (any thread). Each logs its
// outcome and returns false after a failure. With Pass::check they change nothing and log
// only what would make them fail.
bool removeClaudeSkill(AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
bool removeMCPEntry(const QString &path, const QString &label, const OwnServers::Tool &tool,
                    AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
bool removeCodexMCP(const OwnServers::Tool &tool, AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
bool removeCodexSkill(AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);

// The app's tool as the agents' entries name it, read on the calling thread. `bundled`: the
// tool beside the app (GoCommandRunner::binaryURL(), read on the main thread).
OwnServers::Tool ourTool(const std::optional<QString> &bundled);

} // namespace AgentRemoval

} // namespace quellix
