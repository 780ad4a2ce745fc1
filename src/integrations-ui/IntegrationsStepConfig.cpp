/*
 * Builds the texts and flags the agent list starts from, with one constructor function for
 * settings and one for onboarding, both sharing the same subtitle.
 */
#include "integrations-ui/IntegrationsStepConfig.h"

#include "integrations/IntegrationState.h"

namespace quellix {

QUrl IntegrationsStepConfig::pluginPageURL()
{
    return QUrl(QStringLiteral("https://docs.quellix.com/ai/plugin"));
}

QString IntegrationsStepConfig::subtitleMarkdown()
{
    // Full encoding leaves no spaces in the address, which would break the Markdown link.
    return QStringLiteral("Connect Quellix to your coding agent to resolve incidents wherever you work, by installing "
                          "the MCP and [Quellix plugin](") +
           pluginPageURL().toString(QUrl::FullyEncoded) + QStringLiteral(").");
}

IntegrationsStepConfig IntegrationsStepConfig::settings(const IntegrationState &state)
{
    // Values are matched by position, so swapping two installed flags would still compile.
    return {QStringLiteral("Manage integrations"), subtitleMarkdown(), state.isClaudeCodeInstalled(),
            state.isCursorInstalled(), state.isCodexInstalled(), true};
}

IntegrationsStepConfig IntegrationsStepConfig::onboarding()
{
    return {QStringLiteral("Install the MCP"), subtitleMarkdown(), false, false, false, false};
}

} // namespace quellix
