#pragma once

#include <QString>
#include <QStringList>

namespace quellix {

// The service's MCP server entry in an agent's JSON configuration file (".claude.json",
// ".cursor/mcp.json"): the installed tool started with "mcp". Stateless; main thread only.
// Log category "mcp".
class MCPConfigHelper {
public:
    MCPConfigHelper() = delete;

    // The name the entry is written under.
    static QString serverName();
    // Names an older version (or the sibling agent) wrote, recognised and removed.
    static QStringList legacyServerNames();
    // The current name first, then the legacy ones: the order in which entries are looked for.
    static QStringList allServerNames();

    // True when the file's "mcpServers" object has a member under any of the names. Never writes.
    static bool hasServer(const QString &path);

    // Writes or replaces the service's entry and removes the legacy ones; true when the file
    // was written. A file that cannot be read or parsed, whose top level is not an object, or
    // whose "mcpServers" is not an object is left as it was. No folder is created.
    static bool installServer(const QString &path, const QString &logLabel);
};

} // namespace quellix
