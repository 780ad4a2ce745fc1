// The agents' files as users keep them, through install, a second install, the launch's
// refresh and removal: after every step the file parses, holds exactly the service's entry
// (or none after removal), every other value reads as before (compared with toml++ and the
// JSON reader) and, where the row gives it, every byte outside our lines is as before.
#include "IntegrationsTestSupport.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/MCPConfigHelper.h"
#include "model/JsonDecode.h"
#include "model/JsonValue.h"
#include "support/AwaitTask.h"
#include "support/TestFiles.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sys/stat.h>

namespace quellix {
namespace {

using test::IntegrationsTest;

enum class Agent { claudeCode, cursor, codex };

using test::modeOf;

const QStringList kNames{QStringLiteral("quellix"), QStringLiteral("Quellix"), QStringLiteral("zuvra")};

// --- TOML, read with toml++ ---

std::optional<toml::table> parseToml(const QByteArray &text)
{
    try {
        return toml::parse(std::string_view(text.constData(), size_t(text.size())));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

toml::table withoutOurTomlServers(toml::table root)
{
    if (toml::table *servers = root["mcp_servers"].as_table()) {
        for (const QString &name : kNames)
            servers->erase(name.toStdString());
        if (servers->empty())
            root.erase("mcp_servers");
    }
    return root;
}

bool tomlHoldsOnly(const toml::table &root, const QString &command)
{
    const toml::table *servers = root["mcp_servers"].as_table();
    if (!servers || servers->contains("Quellix") || servers->contains("zuvra"))
        return false;
    toml::table expected;
    expected.insert("command", command.toStdString());
    expected.insert("args", toml::array{"mcp"});
    const toml::table *entry = (*servers)["quellix"].as_table();
    return entry && *entry == expected;
}

bool tomlHoldsNone(const toml::table &root)
{
    const toml::table *servers = root["mcp_servers"].as_table();
    return !servers || std::none_of(kNames.begin(), kNames.end(), [&](const QString &n) { return servers->contains(n.toStdString()); });
}

// --- JSON, read with the project's reader: numbers compare by their text ---

// Members by name (members of one name in their order), without our servers when `servers`.
QList<std::pair<QString, json::Value>> membersOf(const json::Value &object, bool servers)
{
    QList<std::pair<QString, json::Value>> out;
    for (const json::Members::Member &m : json::Members(object)) {
        const QString key = json::textFromUtf8(m.key);
        if (!servers || !kNames.contains(key))
            out.append({key, m.value});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

bool sameJson(const json::Value &a, const json::Value &b, bool atTop)
{
    if (a.kind() != b.kind())
        return false;
    if (a.isArray()) {
        QList<json::Value> x, y;
        for (const json::Value e : json::Elements(a))
            x.append(e);
        for (const json::Value e : json::Elements(b))
            y.append(e);
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameJson(x[i], y[i], false))
                return false;
        }
        return true;
    }
    if (a.isObject()) {
        auto x = membersOf(a, false);
        auto y = membersOf(b, false);
        if (atTop) {
            // "mcpServers" without ours; left empty, it counts as missing.
            for (auto *members : {&x, &y}) {
                for (qsizetype i = 0; i < members->size(); ++i) {
                    if ((*members)[i].first == QStringLiteral("mcpServers") && (*members)[i].second.isObject()
                        && membersOf((*members)[i].second, true).isEmpty()) {
                        members->removeAt(i);
                        break;
                    }
                }
            }
        }
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (x[i].first != y[i].first)
                return false;
            if (atTop && x[i].first == QStringLiteral("mcpServers") && x[i].second.isObject()) {
                const auto xs = membersOf(x[i].second, true);
                const auto ys = membersOf(y[i].second, true);
                if (xs.size() != ys.size())
                    return false;
                for (qsizetype j = 0; j < xs.size(); ++j) {
                    if (xs[j].first != ys[j].first || !sameJson(xs[j].second, ys[j].second, false))
                        return false;
                }
            } else if (!sameJson(x[i].second, y[i].second, false)) {
                return false;
            }
        }
        return true;
    }
    if (a.isString())
        return a.toString() == b.toString();
    return a.sourceText() == b.sourceText();
}

std::optional<json::Document> parseJson(const QByteArray &bytes)
{
    try {
        return json::Document(bytes, json::Document::Syntax::strict);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

json::Value serversOf(const json::Document &document)
{
    json::Value servers;
    for (const json::Members::Member &m : json::Members(document.root())) {
        if (m.key == QUtf8StringView("mcpServers"))
            servers = m.value;
    }
    return servers;
}

bool jsonHoldsOnly(const json::Document &document, const QString &command)
{
    QStringList names;
    json::Value entry;
    for (const json::Members::Member &m : json::Members(serversOf(document))) {
        names.append(json::textFromUtf8(m.key));
        if (m.key == QUtf8StringView("quellix"))
            entry = m.value;
    }
    if (names.count(QStringLiteral("quellix")) != 1 || names.contains(QStringLiteral("Quellix"))
        || names.contains(QStringLiteral("zuvra")) || !entry.isObject() || entry.size() != 2)
        return false;
    QString written;
    QStringList args;
    for (const json::Members::Member &m : json::Members(entry)) {
        if (m.key == QUtf8StringView("command") && m.value.isString())
            written = m.value.toString();
        for (const json::Value e : json::Elements(m.key == QUtf8StringView("args") ? m.value : json::Value()))
            args.append(e.isString() ? e.toString() : QStringLiteral("<not a string>"));
    }
    return written == command && args == QStringList{QStringLiteral("mcp")};
}

bool jsonHoldsNone(const json::Document &document)
{
    for (const json::Members::Member &m : json::Members(serversOf(document))) {
        if (kNames.contains(json::textFromUtf8(m.key)))
            return false;
    }
    return true;
}

// --- the homes ---

struct Home {
    const char *name;
    Agent agent;
    QByteArray seeded;       // the file's bytes
    bool usable = true;      // false: no step may change a byte, and installing fails
    bool hasServer = false;  // the launch's refresh finds an entry of ours in the seeded file
    // The exact bytes after installing and after removal ("<block>": the service's block in the
    // file's line breaks, "<tool>": the tool's path); empty: compared by value only.
    QByteArray installed;
    QByteArray removed;
    bool absent = false;     // no file at first
    bool link = false;       // the file is a link into "dotfiles/"
    mode_t mode = 0644;
};

const QByteArray kClaudeCanonical = "{\n"
                                    "    \"big\": 12345678901234567890,\n"
                                    "    \"dup\": 1,\n"
                                    "    \"dup\": 2,\n"
                                    "    \"huge\": 1e400,\n"
                                    "    \"mcpServers\": {\n"
                                    "        \"Quellix\": {\n"
                                    "            \"args\": [\n"
                                    "                \"mcp\"\n"
                                    "            ],\n"
                                    "            \"command\": \"/old/quellix\"\n"
                                    "        },\n"
                                    "        \"linear\": {\n"
                                    "            \"url\": \"https://mcp.example.com/sse\"\n"
                                    "        }\n"
                                    "    },\n"
                                    "    \"negativeZero\": -0,\n"
                                    "    \"price\": 1.50,\n"
                                    "    \"text\": \"caf\\u00e9\"\n"
                                    "}\n";
const QByteArray kOurJsonEntry = "        \"quellix\": {\n"
                                 "            \"args\": [\n"
                                 "                \"mcp\"\n"
                                 "            ],\n"
                                 "            \"command\": \"<tool>\"\n"
                                 "        }\n";
const QByteArray kClaudeInstalled = "{\n"
                                    "    \"big\": 12345678901234567890,\n"
                                    "    \"dup\": 1,\n"
                                    "    \"dup\": 2,\n"
                                    "    \"huge\": 1e400,\n"
                                    "    \"mcpServers\": {\n"
                                    "        \"linear\": {\n"
                                    "            \"url\": \"https://mcp.example.com/sse\"\n"
                                    "        },\n"
                                    + kOurJsonEntry
                                    + "    },\n"
                                      "    \"negativeZero\": -0,\n"
                                      "    \"price\": 1.50,\n"
                                      "    \"text\": \"caf\\u00e9\"\n"
                                      "}\n";
const QByteArray kClaudeRemoved = "{\n"
                                  "    \"big\": 12345678901234567890,\n"
                                  "    \"dup\": 1,\n"
                                  "    \"dup\": 2,\n"
                                  "    \"huge\": 1e400,\n"
                                  "    \"mcpServers\": {\n"
                                  "        \"linear\": {\n"
                                  "            \"url\": \"https://mcp.example.com/sse\"\n"
                                  "        }\n"
                                  "    },\n"
                                  "    \"negativeZero\": -0,\n"
                                  "    \"price\": 1.50,\n"
                                  "    \"text\": \"caf\\u00e9\"\n"
                                  "}\n";
// As Claude Code writes it: two-space indentation, its own member order.
const QByteArray kClaudeAsWritten = R"({
  "numStartups": 7,
  "tipsHistory": {"memory-command": 3},
  "projects": {"/home/me/api": {"allowedTools": [], "mcpServers": {"quellix": {"command": "project-local"}}, "lastCost": 0.10}},
  "mcpServers": {
    "zuvra": {"command": "/Applications/old/zuvra", "args": ["mcp"]},
    "quellix": {"command": "/old/quellix", "args": ["mcp"], "env": {"QUELLIX_DEBUG": "1"}},
    "linear": {"type": "sse", "url": "https://mcp.example.com/sse", "env": {"LINEAR_KEY": "lin_secret"}}
  },
  "userID": "9f0c0e4c1b7a",
  "firstStartTime": "2025-01-02T03:04:05.678Z"
})";

const QList<Home> &homes()
{
    static const QList<Home> list = {
        // Codex.
        {"legacy block with a sub-table", Agent::codex,
         "model = \"o3\"\n\n[mcp_servers.Quellix]\ncommand = \"/old/quellix\"\nargs = [\"mcp\"]\n\n"
         "[mcp_servers.Quellix.env]\nQUELLIX_TOKEN = \"t\"\n\n"
         "[mcp_servers.github]\ncommand = \"gh-mcp\"\nenv = { GITHUB_TOKEN = \"ghp_secret\" }\n",
         true, true,
         "model = \"o3\"\n\n[mcp_servers.github]\ncommand = \"gh-mcp\"\nenv = { GITHUB_TOKEN = \"ghp_secret\" }\n\n<block>",
         "model = \"o3\"\n\n[mcp_servers.github]\ncommand = \"gh-mcp\"\nenv = { GITHUB_TOKEN = \"ghp_secret\" }\n"},
        {"sibling's block with a dotted sub-table and one further down", Agent::codex,
         "[mcp_servers.zuvra]\ncommand = \"/old/zuvra\"\nenv.ZUVRA_HOME = \"/z\"\n\n[profiles.work]\nmodel = \"o4\"\n\n"
         "[mcp_servers.zuvra.tools]\nallowed = [\"a\"]\n",
         true, true, "[profiles.work]\nmodel = \"o4\"\n\n<block>", "[profiles.work]\nmodel = \"o4\"\n"},
        {"header form bare.bare", Agent::codex,
         "approval_policy = \"never\"\n\n[mcp_servers.quellix]\ncommand = \"/old\"\nargs = [\"mcp\"]\n", true, true,
         "approval_policy = \"never\"\n\n<block>", "approval_policy = \"never\"\n"},
        {"header form bare.\"quoted\"", Agent::codex,
         "approval_policy = \"never\"\n\n[mcp_servers.\"Quellix\"]\ncommand = \"/old\"\nargs = [\"mcp\"]\n", true, true,
         "approval_policy = \"never\"\n\n<block>", "approval_policy = \"never\"\n"},
        {"header form \"quoted\".bare", Agent::codex,
         "approval_policy = \"never\"\n\n[\"mcp_servers\".zuvra]\ncommand = \"/old\"\nargs = [\"mcp\"]\n", true, true,
         "approval_policy = \"never\"\n\n<block>", "approval_policy = \"never\"\n"},
        {"header form \"quoted\".\"quoted\"", Agent::codex,
         "approval_policy = \"never\"\n\n[\"mcp_servers\".\"quellix\"]\ncommand = \"/old\"\nargs = [\"mcp\"]\n", true, true,
         "approval_policy = \"never\"\n\n<block>", "approval_policy = \"never\"\n"},
        {"inline entry", Agent::codex,
         "[mcp_servers]\nquellix = { command = \"/old\", args = [\"mcp\"] }\ngithub = { command = \"gh-mcp\" }\n", true, true,
         "[mcp_servers]\ngithub = { command = \"gh-mcp\" }\n\n<block>", "[mcp_servers]\ngithub = { command = \"gh-mcp\" }\n"},
        {"dotted entries under the servers' table", Agent::codex,
         "[mcp_servers]\nQuellix.command = \"/old\"\nQuellix.args = [\"mcp\"]\ngithub.command = \"gh-mcp\"\n", true, true,
         "[mcp_servers]\ngithub.command = \"gh-mcp\"\n\n<block>", "[mcp_servers]\ngithub.command = \"gh-mcp\"\n"},
        {"dotted entries at the top", Agent::codex,
         "model = \"o3\"\nmcp_servers.zuvra.command = \"/old\"\nmcp_servers.zuvra.args = [\"mcp\"]\n"
         "mcp_servers.github.command = \"gh-mcp\"\n",
         true, true, "model = \"o3\"\nmcp_servers.github.command = \"gh-mcp\"\n\n<block>",
         "model = \"o3\"\nmcp_servers.github.command = \"gh-mcp\"\n"},
        {"header line inside a multi-line string", Agent::codex,
         "[notes]\ntext = \"\"\"\n[mcp_servers.quellix]\ncommand = \"not a server\"\n\"\"\"\n\n"
         "[mcp_servers.github]\ncommand = \"gh-mcp\"\n",
         true, false,
         "[notes]\ntext = \"\"\"\n[mcp_servers.quellix]\ncommand = \"not a server\"\n\"\"\"\n\n"
         "[mcp_servers.github]\ncommand = \"gh-mcp\"\n\n<block>",
         "[notes]\ntext = \"\"\"\n[mcp_servers.quellix]\ncommand = \"not a server\"\n\"\"\"\n\n"
         "[mcp_servers.github]\ncommand = \"gh-mcp\"\n"},
        {"CRLF line breaks", Agent::codex,
         "model = \"o3\"\r\n\r\n[mcp_servers.quellix]\r\ncommand = \"/old\"\r\nargs = [\"mcp\"]\r\n\r\n"
         "[profiles.x]\r\nmodel = \"o4\"\r\n",
         true, true, "model = \"o3\"\r\n\r\n[profiles.x]\r\nmodel = \"o4\"\r\n\r\n<block>",
         "model = \"o3\"\r\n\r\n[profiles.x]\r\nmodel = \"o4\"\r\n"},
        {"byte order mark", Agent::codex,
         "\xEF\xBB\xBF# settings\n[mcp_servers.quellix]\ncommand = \"/old\"\n\n[tui]\nnotifications = true\n", true, true,
         "\xEF\xBB\xBF# settings\n\n[tui]\nnotifications = true\n\n<block>",
         "\xEF\xBB\xBF# settings\n\n[tui]\nnotifications = true\n"},
        {"unparseable TOML", Agent::codex, "model = \"o3\"\n[mcp_servers.quellix]\ncommand = \n", false},
        {"servers written as one inline table", Agent::codex,
         "mcp_servers = { quellix = { command = \"/old\" }, github = { command = \"gh\" } }\n", false},
        {"private file behind a link", Agent::codex,
         "# mine\n[mcp_servers.quellix]\ncommand = \"/old\"\nargs = [\"mcp\"]\n", true, true, "# mine\n\n<block>",
         "# mine\n", false, true, 0600},
        {"no config.toml", Agent::codex, "", true, false, "<block>", "", true},
        // Claude Code and Cursor.
        {"big integers, -0, 1e400, repeated names", Agent::claudeCode, kClaudeCanonical, true, true, kClaudeInstalled,
         kClaudeRemoved},
        {"as Claude Code writes it", Agent::claudeCode, kClaudeAsWritten, true, true},
        {"byte order mark", Agent::cursor,
         "\xEF\xBB\xBF{\n    \"mcpServers\": {\n        \"quellix\": {\n            \"command\": \"/old\"\n        }\n    }\n}\n",
         true, true, "\xEF\xBB\xBF{\n    \"mcpServers\": {\n" + kOurJsonEntry + "    }\n}\n",
         "\xEF\xBB\xBF{\n    \"mcpServers\": {\n    }\n}\n"},
        {"a number JSON does not allow", Agent::claudeCode, R"({"x":.5,"mcpServers":{"quellix":{}}})", false},
        {"a control character in a string", Agent::cursor, "{\"mcpServers\":{\"quellix\":{\"command\":\"a\tb\"}}}", false},
        {"\"mcpServers\" twice", Agent::claudeCode, R"({"mcpServers":{"quellix":{}},"mcpServers":{}})", false},
        {"private file behind a link", Agent::claudeCode, kClaudeCanonical, true, true, kClaudeInstalled, kClaudeRemoved,
         false, true, 0600},
        {"no .claude.json", Agent::claudeCode, "", true, false, "{\n    \"mcpServers\": {\n" + kOurJsonEntry + "    }\n}\n",
         "{\n    \"mcpServers\": {\n    }\n}\n", true},
    };
    return list;
}

class SeededHomesTest : public IntegrationsTest {
protected:
    QString fileOf(Agent agent) const
    {
        switch (agent) {
        case Agent::claudeCode: return path(QStringLiteral(".claude.json"));
        case Agent::cursor: return path(QStringLiteral(".cursor/mcp.json"));
        case Agent::codex: return path(QStringLiteral(".codex/config.toml"));
        }
        return {};
    }

    void seed(const Home &home)
    {
        for (const char *item : {".claude", ".cursor", ".codex", "dotfiles"})
            QDir(path(QString::fromLatin1(item))).removeRecursively();
        QFile::remove(path(QStringLiteral(".claude.json")));
        const QString file = fileOf(home.agent);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (home.absent)
            return;
        const QString written = home.link ? path(QStringLiteral("dotfiles/agent-file")) : file;
        writeBytes(written, home.seeded);
        ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), home.mode), 0);
        if (home.link)
            ASSERT_TRUE(QFile::link(written, file));
    }

    bool install(const Home &home)
    {
        const QString file = fileOf(home.agent);
        switch (home.agent) {
        case Agent::claudeCode: return MCPConfigHelper::installServer(file, QStringLiteral("Claude Code"));
        case Agent::cursor: return MCPConfigHelper::installServer(file, QStringLiteral("Cursor"));
        case Agent::codex: return CodexInstaller::installMCPConfig();
        }
        return false;
    }

    bool remove(const Home &home)
    {
        if (home.agent == Agent::codex)
            return CodexInstaller::removeServers(kNames);
        return MCPConfigHelper::removeServers(fileOf(home.agent), kNames, QStringLiteral("Agent"));
    }

    void launchRefresh()
    {
        ASSERT_TRUE(test::awaitTask(ClaudeCodeInstaller::ensureMCPUpdated()).ok());
        ASSERT_TRUE(test::awaitTask(CursorInstaller::ensureMCPUpdated()).ok());
        ASSERT_TRUE(test::awaitTask(CodexInstaller::ensureMCPUpdated()).ok());
    }

    QByteArray expanded(const Home &home, QByteArray text) const
    {
        const QByteArray newline = home.seeded.contains("\r\n") ? "\r\n" : "\n";
        QByteArray block = "[mcp_servers.quellix]\ncommand = \"<tool>\"\nargs = [\"mcp\"]\n";
        block.replace("\n", newline);
        text.replace("<block>", block);
        text.replace("<tool>", toolPath().toUtf8());
        return text;
    }

    // The file after a step: it parses, holds exactly our entry (or none), reads as the seeded
    // file apart from our servers, keeps its link and mode, and has nothing of ours beside it.
    void check(const Home &home, const char *step, bool ours, const QByteArray &exact)
    {
        const QString file = fileOf(home.agent);
        const QByteArray now = readBytes(file);
        SCOPED_TRACE(std::string(home.name) + " / " + step);
        if (!exact.isEmpty() || home.absent)
            EXPECT_EQ(now, expanded(home, exact));
        if (home.agent == Agent::codex) {
            const std::optional<toml::table> after = parseToml(now);
            ASSERT_TRUE(after) << now.constData();
            EXPECT_TRUE(ours ? tomlHoldsOnly(*after, toolPath()) : tomlHoldsNone(*after)) << now.constData();
            if (!home.absent) {
                const std::optional<toml::table> before = parseToml(home.seeded);
                ASSERT_TRUE(before);
                EXPECT_TRUE(withoutOurTomlServers(*before) == withoutOurTomlServers(*after)) << now.constData();
            }
        } else {
            const std::optional<json::Document> after = parseJson(now);
            ASSERT_TRUE(after) << now.constData();
            EXPECT_TRUE(ours ? jsonHoldsOnly(*after, toolPath()) : jsonHoldsNone(*after)) << now.constData();
            if (!home.absent) {
                const std::optional<json::Document> before = parseJson(home.seeded);
                ASSERT_TRUE(before);
                EXPECT_TRUE(sameJson(before->root(), after->root(), true)) << now.constData();
            }
        }
        EXPECT_EQ(QFileInfo(file).isSymLink(), home.link);
        EXPECT_EQ(modeOf(file), home.absent ? 0600u : home.mode);
        const QString folder = QFileInfo(AgentConfigFile::writeTarget(file)).absolutePath();
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.quellix-tmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
};

TEST_F(SeededHomesTest, InstallReinstallLaunchRefreshAndRemoval)
{
    setRollout(false);
    for (const Home &home : homes()) {
        SCOPED_TRACE(home.name);
        const QString file = fileOf(home.agent);
        const QString backup = CodexInstaller::backupPath(file);

        // The launch's refresh on the seeded home rewrites an entry of ours and adds none.
        seed(home);
        launchRefresh();
        if (!home.usable || !home.hasServer) {
            EXPECT_EQ(QFileInfo::exists(file), !home.absent);
            EXPECT_EQ(readBytes(file), home.seeded);
        } else {
            check(home, "launch refresh of the seeded file", true, home.installed);
        }

        seed(home);
        if (!home.usable) {
            EXPECT_FALSE(install(home));
            EXPECT_EQ(readBytes(file), home.seeded);
            launchRefresh();
            EXPECT_FALSE(remove(home));
            EXPECT_EQ(readBytes(file), home.seeded);
            EXPECT_FALSE(QFileInfo::exists(backup));
            continue;
        }
        ASSERT_TRUE(install(home));
        check(home, "install", true, home.installed);
        const QByteArray installed = readBytes(file);
        if (home.agent == Agent::codex && !home.absent)
            EXPECT_EQ(readBytes(backup), home.seeded);

        ASSERT_TRUE(install(home));
        EXPECT_EQ(readBytes(file), installed) << "second install";
        launchRefresh();
        EXPECT_EQ(readBytes(file), installed) << "launch refresh";

        ASSERT_TRUE(remove(home));
        check(home, "removal", false, home.removed);
        if (home.agent == Agent::codex)
            EXPECT_EQ(readBytes(backup), installed);
    }
}

} // namespace
} // namespace quellix
