/*
 * Turns an integration choice into its fixed analytics string and fills the table of callbacks
 * that install or remove each agent's integration, so callers depend on the table and not on the
 * installers.
 */
#include "integrations-ui/AgentActions.h"

#include "integrations/AgentRemoval.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"

namespace quellix {

QString IntegrationChoices::analyticsName(IntegrationChoice choice)
{
    switch (choice) {
    case IntegrationChoice::claudeCode: return QStringLiteral("claude_code");
    case IntegrationChoice::cursor: return QStringLiteral("cursor");
    case IntegrationChoice::codex: return QStringLiteral("codex");
    case IntegrationChoice::skipped: return QStringLiteral("skipped");
    }
    // Reached only by a value that matches no case above; it is reported as skipped.
    return QStringLiteral("skipped");
}

AgentActions AgentActions::production()
{
    AgentActions actions;
    // The lambdas capture nothing, and no installer or removal is called until the stored function
    // is.
    actions.installClaudeCode = [] { return ClaudeCodeSkillInstaller::installClaudeCodeSkill(true); };
    actions.installCodex = [] { return CodexInstaller::installCodex(true); };
    actions.installCursor = [] { return CursorInstaller::installCursorMCP(true); };
    actions.uninstallClaudeCode = [] { return AgentRemoval::uninstallClaudeCode(); };
    actions.uninstallCodex = [] { return AgentRemoval::uninstallCodex(); };
    actions.uninstallCursor = [] { return AgentRemoval::uninstallCursor(); };
    return actions;
}

} // namespace quellix
