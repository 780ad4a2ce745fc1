#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quellix {

// Claude Code's user settings (".claude/settings.json"): the permission patterns for the
// service's MCP tools and skill, and the entry that blocks the service's remote MCP server.
// Stateless; main thread only. Log category "claudesettings".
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
    static bool isRemoteMCPDeny(const QJsonValue &value);

    // Adds the missing patterns; true when they are all present afterwards.
    static bool installPermissions(bool includingSkill);
    static void blockRemoteMCP();
    static void unblockRemoteMCP();
    // Removes both patterns, whatever was installed. Does not look at the UI-test switch.
    static void removePermissions();

    // The document transforms behind block and unblock: the changed document, or none when
    // there is nothing to change.
    static std::optional<QJsonObject> addingRemoteMCPDeny(QJsonObject document);
    static std::optional<QJsonObject> removingRemoteMCPDeny(QJsonObject document);

private:
    using Transform = std::function<std::optional<QJsonObject>(QJsonObject)>;
    static void update(bool creating, const QString &label, const Transform &transform);
    // Creates ".claude" when needed and writes atomically; false with `error` on failure.
    static bool write(const QJsonObject &document, QString *error);
};

} // namespace quellix
