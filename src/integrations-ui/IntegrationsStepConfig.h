#pragma once

#include <QString>
#include <QUrl>

namespace quellix {

class IntegrationState;

// What a host of the agent list shows and allows: the heading, the markdown subtitle, the
// three agents' installed flags when the list opens, and whether the cards may uninstall.
struct IntegrationsStepConfig {
    QString title;
    QString subtitle;
    bool initialClaudeCodeInstalled = false;
    bool initialCursorInstalled = false;
    bool initialCodexInstalled = false;
    bool allowsUninstall = false;

    bool operator==(const IntegrationsStepConfig &) const = default;

    // The public page of the service's plugin (the subtitle's link).
    static QUrl pluginPageURL();
    // "Connect Quellix to your coding agent ... [Quellix plugin](<page>)."
    static QString subtitleMarkdown();
    // The "Manage integrations" window's value: the flags as `state` has them now (the caller
    // refreshes it first), uninstalling allowed.
    static IntegrationsStepConfig settings(const IntegrationState &state);
    // The wizard's value: "Install the MCP", nothing installed, no uninstalling.
    static IntegrationsStepConfig onboarding();
};

} // namespace quellix
