#pragma once

#include "integrations/AgentConfigFile.h"
#include "integrations/AgentJson.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quellix {

// Claude Code's user settings (".claude/settings.json"): the permission patterns for the
// service's MCP tools and skill, and the entry that blocks the service's remote MCP server.
// Stateless; the file operations are synchronous and may run on any thread (the app's callers
// run them on the agent-file worker). Every value we do not edit keeps its text. Log category
// "claudesettings".
class ClaudeSettingsHelper {
public:
    ClaudeSettingsHelper() = delete;

    static QString settingsPath();

    // "mcp__" + the server name with "." replaced by "_" + "__*".
    static QString mcpAllowPattern();
    static QString skillAllowPattern();
    // The MCP pattern, then the skill pattern when `includingSkill`.
    static QStringList allowPatterns(bool includingSkill);

    // The remote server's address pattern (the service's MCP address followed by "/*").
    static QString remoteMCPURLPattern();
    // {"serverUrl": <pattern>}
    static QJsonObject remoteMCPDeny();
    // An object with exactly the one member "serverUrl" equal to the pattern.
    static bool isRemoteMCPDeny(const AgentJson &value);

    // Adds the missing patterns; true when they are all present afterwards.
    static bool installPermissions(bool includingSkill);
    static void blockRemoteMCP();
    // False when the file could not be read, parsed or written (it is then left as it was).
    // With Pass::check nothing is written: false where the write would fail or be refused.
    static bool unblockRemoteMCP(AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
    // Removes both patterns, whatever was installed. Does not look at the UI-test switch.
    // False when the file could not be read, parsed or written (it is then left as it was).
    // With Pass::check nothing is written: false where the write would fail or be refused.
    static bool removePermissions(AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);

    // The document transforms behind block and unblock: the changed document, or none when
    // there is nothing to change.
    static std::optional<AgentJson> addingRemoteMCPDeny(AgentJson document);
    static std::optional<AgentJson> removingRemoteMCPDeny(AgentJson document);

private:
    using Transform = std::function<std::optional<AgentJson>(AgentJson)>;
    // False when the file could not be read, parsed or written.
    static bool update(bool creating, const QString &label, const Transform &transform,
                       AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
    // Creates ".claude" when needed and writes atomically; false with `error` on failure.
    static bool write(const AgentJson &document, QString *error);
};

} // namespace quellix
