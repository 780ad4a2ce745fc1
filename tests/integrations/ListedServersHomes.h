#pragma once

// Homes whose agent files hold several of the listed server names at once, the app's and a
// user's, and servers of the user's naming that run the app's tool, and what a removal (an
// agent's "Uninstall" or the factory reset) leaves of them: of the listed names, the first one
// found goes, and every other server, whatever its name, whose command runs the app's tool;
// the user's other entries stay. Shared by the integrations and the reset tests.

#include "model/JsonDecode.h"
#include "model/JsonValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <toml++/toml.h>

#include <utility>

namespace quellix::test {

struct ListedServersHome {
    const char *name;
    // Server name and command; "<tool>" is the app's tool, "<home>" the home folder.
    QList<std::pair<QString, QString>> servers;
    QStringList left; // the names a removal leaves
};

inline const QList<ListedServersHome> &listedServersHomes()
{
    static const QList<ListedServersHome> homes = {
        {"ours and the user's development build",
         {{"quellix", "<tool>"}, {"quellix-dev", "/home/me/src/quellix/bin/quellix"}},
         {"quellix-dev"}},
        {"the sibling's entry listed before ours",
         {{"zuvra", "/usr/local/bin/zuvra"}, {"quellix", "<tool>"}},
         {}},
        {"the user's development entry listed before ours",
         {{"Quellix-dev", "/home/me/dev/quellix"}, {"quellix", "<tool>"}, {"quellix-dev", "/home/me/dev/quellix"}},
         {"quellix-dev"}},
        {"ours under three names after a development entry of the sibling's",
         {{"zuvra-dev", "/opt/zuvra-dev/zuvra"}, {"Quellix", "<tool>"}, {"quellix", "<tool>"}, {"quellix-dev", "<tool>"}},
         {}},
        {"only the user's entries", {{"zuvra-dev", "/opt/zuvra-dev/zuvra"}, {"quellix-dev", "/home/me/q"}}, {"quellix-dev"}},
        {"ours written with a doubled slash, after the sibling's development entry",
         {{"zuvra-dev", "/opt/zuvra-dev/zuvra"}, {"quellix", "<home>/.quellix//quellix"}, {"quellix-dev", "/home/me/q"}},
         {"quellix-dev"}},
        {"ours under names of the user's, beside ours and the user's development entry",
         {{"incidents", "<tool>"}, {"quellix", "<tool>"}, {"oncall", "<home>/.quellix//quellix"},
          {"quellix-dev", "/home/me/q"}, {"pager", "/usr/local/bin/pager-mcp"}},
         {"quellix-dev", "pager"}},
        {"ours under a name of the user's only", {{"incidents", "<tool>"}}, {}},
    };
    return homes;
}

inline QString listedCommand(const QString &command, const QString &home, const QString &tool)
{
    QString out = command;
    out.replace(QStringLiteral("<tool>"), tool);
    out.replace(QStringLiteral("<home>"), home);
    return out;
}

// ".claude.json" or ".cursor/mcp.json": the servers, the user's own "github" and a setting.
inline QByteArray listedServersJson(const ListedServersHome &seeded, const QString &home, const QString &tool)
{
    QByteArray out = "{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n";
    for (const auto &[name, command] : seeded.servers)
        out += "    \"" + name.toUtf8() + "\": {\"command\": \"" + listedCommand(command, home, tool).toUtf8()
            + "\", \"args\": [\"mcp\"]},\n";
    out += "    \"github\": {\"command\": \"gh-mcp\"}\n  }\n}\n";
    return out;
}

// ".codex/config.toml": a setting, the servers' tables and the user's own "github".
inline QByteArray listedServersToml(const ListedServersHome &seeded, const QString &home, const QString &tool)
{
    QByteArray out = "model = \"o3\"\n\n";
    for (const auto &[name, command] : seeded.servers)
        out += "[mcp_servers." + name.toUtf8() + "]\ncommand = \"" + listedCommand(command, home, tool).toUtf8()
            + "\"\nargs = [\"mcp\"]\n\n";
    out += "[mcp_servers.github]\ncommand = \"gh-mcp\"\n";
    return out;
}

// The server names of a JSON file's "mcpServers" (in written order), or "<not JSON>".
inline QStringList serverNamesInJson(const QByteArray &bytes)
{
    QStringList names;
    try {
        const json::Document document(bytes, json::Document::Syntax::strict);
        for (const json::Members::Member &member : json::Members(document.root())) {
            if (member.key != QUtf8StringView("mcpServers"))
                continue;
            for (const json::Members::Member &server : json::Members(member.value))
                names.append(json::textFromUtf8(server.key));
        }
    } catch (const DecodeError &) {
        return {QStringLiteral("<not JSON>")};
    }
    names.sort();
    return names;
}

// The server names of a TOML text's "mcp_servers", or "<not TOML>".
inline QStringList serverNamesInToml(const QByteArray &bytes)
{
    QStringList names;
    try {
        const toml::table root = toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (const toml::table *servers = root["mcp_servers"].as_table()) {
            for (auto &&[key, value] : *servers)
                names.append(QString::fromStdString(std::string(key.str())));
        }
    } catch (const toml::parse_error &) {
        return {QStringLiteral("<not TOML>")};
    }
    names.sort();
    return names;
}

// The listed names a removal leaves (each gets a "Kept" line).
inline QStringList listedLeft(const ListedServersHome &seeded)
{
    const QStringList listed{QStringLiteral("zuvra"), QStringLiteral("zuvra-dev"), QStringLiteral("Quellix"),
                             QStringLiteral("Quellix-dev"), QStringLiteral("quellix"), QStringLiteral("quellix-dev")};
    QStringList out;
    for (const QString &name : seeded.left) {
        if (listed.contains(name))
            out.append(name);
    }
    return out;
}

// The names a removal leaves in a file of the home: the ones left, and "github".
inline QStringList expectedNames(const ListedServersHome &seeded)
{
    QStringList names = seeded.left + QStringList{QStringLiteral("github")};
    names.sort();
    return names;
}

} // namespace quellix::test
