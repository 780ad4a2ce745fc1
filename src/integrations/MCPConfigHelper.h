#pragma once

#include "integrations/AgentConfigFile.h"
#include "integrations/AgentJson.h"
#include "integrations/OwnServers.h"

#include <QString>
#include <QStringList>

namespace quellix {

// The service's MCP server entry in an agent's JSON configuration file (".claude.json",
// ".cursor/mcp.json"): the installed tool started with "mcp". Stateless. The file operations
// read and write synchronously and may run on any thread; the app's callers run them on
// the agent-file worker (AgentFileWorker). Log category "mcp".
class MCPConfigHelper {
public:
    MCPConfigHelper() = delete;

    // The name the entry is written under.
    static QString serverName();
    // Names an older version (or the sibling agent) wrote, recognised and removed.
    static QStringList legacyServerNames();
    // The current name first, then the legacy ones: the order in which entries are looked for.
    static QStringList allServerNames();

    // True when the file's "mcpServers" object has a member under any of the names (the last
    // "mcpServers" counts when the name repeats, as the agents read it). Never writes.
    static bool hasServer(const QString &path);
    // The same test on a file's bytes (false when they are not JSON or have no such entry).
    static bool hasServerIn(const QByteArray &bytes);

    // The guard of every write: the two documents are equal once the servers `names` are gone
    // from both (an "mcpServers" left empty counting as none). Scalars compare by their text
    // (strings by what they read as), members by name in any order, repeated names in their
    // order.
    static bool sameApartFromServers(AgentJson before, AgentJson after, const QStringList &names);

    // Writes or replaces the service's entry and removes the legacy ones; true when the file
    // was written. Every other value keeps its text. A file that cannot be read or is not
    // strict JSON, whose top level is not an object, whose "mcpServers" is not an object or
    // occurs more than once is left as it was. A new file is created readable by its owner
    // alone. No folder is created.
    static bool installServer(const QString &path, const QString &logLabel);

    // What removeServer() found and did.
    struct Removal {
        enum class Result {
            fileMissing, // nothing at the path
            failed,      // not readable, not JSON, too deeply nested, or not writable: `error` says why
            noServers,   // the top level is not an object, or has no "mcpServers" object
            notPresent,  // none of the names is there
            removed,     // the entries `removed` are gone and the file was written
        };
        Result result = Result::fileMissing;
        QStringList removed;
        QStringList kept; // listed names left in place: their entries are not the app's
        QString error;
    };
    // Removes from "mcpServers", of the listed `names` (in that order), the first one present
    // and every other server, listed or not, whose entry runs the app's tool (`tool`), and
    // writes the file back atomically, every other value keeping its text. A repeated
    // "mcpServers" fails and is left alone. Nothing is written unless an entry was removed.
    // With Pass::check nothing is written: the result says what the removal would do, and
    // `failed` also when the file could not be written (writeRefusal).
    static Removal removeServer(const QString &path, const QStringList &names, const OwnServers::Tool &tool,
                                AgentConfigFile::Pass pass = AgentConfigFile::Pass::apply);
    // An entry that runs the app's tool: an object whose one "command" is a string `tool` runs.
    static bool runsTool(const AgentJson &entry, const OwnServers::Tool &tool);
};

} // namespace quellix
