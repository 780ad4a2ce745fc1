#pragma once

#include "integrations/MCPConfigHelper.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace quellix {

// Taking the service's integration away from one coding agent: its plugin (through the tool),
// skill folders, MCP entries and, for Claude Code, its permissions and the remote-MCP block.
// The factory reset removes the same things for every agent at once. Every write is atomic
// and an unreadable or unparseable file is left alone. Nothing throws; every outcome is a log
// line under "reset". Main thread only; nothing happens in UI-test mode.
namespace AgentRemoval {

// The server names looked for, in order (the sibling agent's, then the display-name and the
// identifier spellings, each with its development variant).
QStringList serverNames();

QCoro::Task<> uninstallClaudeCode();
QCoro::Task<> uninstallCodex();
void uninstallCursor();

// The building blocks.
void removeClaudeSkill();
// Removes the listed servers from the "mcpServers" object of a JSON configuration file: every
// one by default (an entry left under a second name would still count as the integration being
// there), or only the first found. Every other value keeps its text.
void removeMCPEntry(const QString &path, const QString &label,
                    MCPConfigHelper::Which which = MCPConfigHelper::Which::every);
void removeCodexMCP();
void removeCodexSkill();

} // namespace AgentRemoval

} // namespace quellix
