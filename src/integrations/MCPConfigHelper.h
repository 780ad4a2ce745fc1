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

    // What removeServer() found and did.
    struct Removal {
        enum class Result {
            fileMissing, // nothing at the path
            failed,      // not readable or not JSON, or the write failed: `error` says why
            noServers,   // the top level is not an object, or has no "mcpServers" object
            notPresent,  // none of the names is there
            removed,     // `removedName` is gone and the file was written
        };
        Result result = Result::fileMissing;
        QString removedName;
        QString error;
    };
    // Removes the entry of the first of `names`, in that order, that "mcpServers" holds (only
    // that one: a later name that is also there stays) and writes the file back atomically.
    // Nothing is written unless an entry was removed.
    static Removal removeServer(const QString &path, const QStringList &names);
};

} // namespace quellix
