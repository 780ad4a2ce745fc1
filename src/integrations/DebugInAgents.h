#pragma once

#include "base/DebugInIntegration.h"
#include "base/SegmentEvent.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quellix {

class IntegrationState;

// Which coding agents carry the service's integration: the four flags of IntegrationState as
// a value.
struct InstalledAgents {
    bool claudeCode = false;
    bool claudeDesktop = false;
    bool codex = false;
    bool cursor = false;

    static InstalledAgents from(const IntegrationState &state);
    bool operator==(const InstalledAgents &) const = default;
};

// How the service's slash command is reached inside an agent: through the plugin of the
// current release channel (with its name), or through the skill alone.
class DebugInSkill {
public:
    static DebugInSkill standalone() { return DebugInSkill(std::nullopt); }
    static DebugInSkill plugin(QString name) { return DebugInSkill(std::move(name)); }
    // The plugin of the current channel while the plugin rollout is on, else the skill.
    static DebugInSkill current();

    bool isPlugin() const { return m_pluginName.has_value(); }
    QString pluginName() const { return m_pluginName.value_or(QString()); }
    bool operator==(const DebugInSkill &) const = default;

private:
    explicit DebugInSkill(std::optional<QString> pluginName) : m_pluginName(std::move(pluginName)) {}
    std::optional<QString> m_pluginName;
};

// What a terminal agent is started with: the shell command line, and the prompt alone (what
// the clipboard gets when no terminal can be used).
struct AgentCommand {
    QString cli;
    QString clipboard;
    bool operator==(const AgentCommand &) const = default;
};

// The agents' properties, prompts, command lines and links (the "Debug in" model nests the
// enumeration as DebugInButtonModel::Integration). The incident's reference and name come from
// the service: their control characters become spaces before they enter a command line, a
// prompt or a link, commands are started as argument lists (TerminalLauncher), and each query
// value of a link is percent-encoded with everything but the unreserved characters escaped.
namespace DebugInIntegrations {

bool usesTerminal(DebugInIntegration integration);
// The asset image: "claude-code" (both Claude agents), "codex", "cursor".
QString icon(DebugInIntegration integration);
// Drawn in the text colour (Codex, Cursor) rather than in its own colours.
bool usesTemplateRendering(DebugInIntegration integration);
// "claude_code", "claude_desktop", "codex", "cursor": the analytics value.
QString codingAgentSlug(DebugInIntegration integration);
// The "command copied" event of a terminal agent; none for the others.
std::unique_ptr<SegmentEvent> copyEvent(DebugInIntegration integration, const QString &incidentID);

// The installed agents in raw-value order, the last used one (when installed) moved first.
QList<DebugInIntegration> installed(const InstalledAgents &agents);

// Control characters become spaces; spaces and tabs at both ends go.
QString printableName(const QString &name);

// The command line and prompt of a terminal agent; none for Claude Desktop and Cursor.
std::optional<AgentCommand> command(DebugInIntegration integration, const QString &reference, const QString &name,
                                    const DebugInSkill &skill);
// "claude://code/new?q=<prompt>[&folder=<folder>]"; none for every agent but Claude Desktop.
std::optional<QUrl> claudeDesktopDeepLink(DebugInIntegration integration, const QString &reference,
                                          const QString &name, const DebugInSkill &skill,
                                          const std::optional<QString> &folder);
// Cursor's prompt link "cursor://<Cursor's host>/prompt?text=<prompt>"; none if it cannot be formed.
std::optional<QUrl> cursorDeepLink(const QString &reference);

} // namespace DebugInIntegrations

} // namespace quellix
