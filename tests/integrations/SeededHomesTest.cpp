// The agents' files as users keep them, through install, a second install, the launch's
// refresh and removal: after every step the file parses, holds exactly the service's entry
// (or none after removal), every other value reads as before (compared with toml++ and the
// JSON reader) and, where the row gives it, every byte outside our lines is as before. Then
// the homes that hold several listed names at once, a removal racing the launch's refresh in
// both orders, and files the user made read-only or that belong to another user.
#include "IntegrationsTestSupport.h"
#include "ListedServersHomes.h"
#include "integrations/AgentConfigFile.h"
#include "integrations/AgentRemoval.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/MCPConfigHelper.h"
#include "model/JsonDecode.h"
#include "model/JsonValue.h"
#include "support/AwaitTask.h"
#include "support/FolderSnapshot.h"
#include "support/TestFiles.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

    // The removal's own step for the agent's file.
    bool remove(const Home &home)
    {
        const OwnServers::Tool tool = AgentRemoval::ourTool(std::nullopt);
        if (home.agent == Agent::codex)
            return AgentRemoval::removeCodexMCP(tool);
        return AgentRemoval::removeMCPEntry(fileOf(home.agent), QStringLiteral("Agent"), tool);
    }

    // The agent card's "Uninstall".
    static QCoro::Task<bool> uninstall(Agent agent)
    {
        switch (agent) {
        case Agent::claudeCode: return AgentRemoval::uninstallClaudeCode();
        case Agent::cursor: return AgentRemoval::uninstallCursor();
        case Agent::codex: return AgentRemoval::uninstallCodex();
        }
        return AgentRemoval::uninstallCursor();
    }
    // The launch's refresh of the agent's file.
    static QCoro::Task<> refresh(Agent agent)
    {
        switch (agent) {
        case Agent::claudeCode: return ClaudeCodeInstaller::ensureMCPUpdated();
        case Agent::cursor: return CursorInstaller::ensureMCPUpdated();
        case Agent::codex: return CodexInstaller::ensureMCPUpdated();
        }
        return CursorInstaller::ensureMCPUpdated();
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

namespace quellix {
namespace {

using namespace std::chrono_literals;

const Agent kAgents[] = {Agent::claudeCode, Agent::cursor, Agent::codex};

const char *agentName(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode: return "Claude Code";
    case Agent::cursor: return "Cursor";
    case Agent::codex: return "Codex";
    }
    return "";
}

class SeededHomesRemovalTest : public SeededHomesTest {
protected:
    void clearHome()
    {
        for (const char *item : {".claude", ".cursor", ".codex", "dotfiles"})
            QDir(path(QString::fromLatin1(item))).removeRecursively();
        QFile::remove(path(QStringLiteral(".claude.json")));
        recorders().clear();
    }
    // The agent as the app installs it with the rollout off: the entry (beside the user's own
    // server), the skill folder, and for Claude Code the permissions.
    void seedInstalled(Agent agent)
    {
        clearHome();
        const QString file = fileOf(agent);
        if (agent == Agent::codex) {
            writeBytes(file, "model = \"o3\"\n\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n");
            ASSERT_TRUE(CodexInstaller::installMCPConfig());
            writeBytes(CodexInstaller::skillDirectory() + QStringLiteral("/SKILL.md"), "skill");
        } else {
            writeBytes(file, R"({"mcpServers": {"github": {"command": "gh-mcp"}}, "numStartups": 3})");
            ASSERT_TRUE(MCPConfigHelper::installServer(file, QStringLiteral("Agent")));
        }
        if (agent == Agent::claudeCode) {
            ASSERT_TRUE(ClaudeSettingsHelper::installPermissions(true));
            writeBytes(ClaudeCodeSkillInstaller::skillDirectory() + QStringLiteral("/SKILL.md"), "skill");
        }
    }
    // Nothing of the app's is left for the agent: no entry of ours, no permission, no skill,
    // and detection says so.
    void expectNothingOfOurs(Agent agent)
    {
        const QByteArray now = readBytes(fileOf(agent));
        if (agent == Agent::codex) {
            const std::optional<toml::table> root = parseToml(now);
            ASSERT_TRUE(root) << now.constData();
            EXPECT_TRUE(tomlHoldsNone(*root)) << now.constData();
            EXPECT_FALSE(QFileInfo::exists(CodexInstaller::skillDirectory()));
        } else {
            const std::optional<json::Document> document = parseJson(now);
            ASSERT_TRUE(document) << now.constData();
            EXPECT_TRUE(jsonHoldsNone(*document)) << now.constData();
        }
        EXPECT_TRUE(now.contains("gh-mcp")) << now.constData();
        if (agent == Agent::claudeCode) {
            const QByteArray settings = readBytes(ClaudeSettingsHelper::settingsPath());
            EXPECT_FALSE(settings.contains(ClaudeSettingsHelper::mcpAllowPattern().toUtf8())) << settings.constData();
            EXPECT_FALSE(settings.contains(ClaudeSettingsHelper::skillAllowPattern().toUtf8())) << settings.constData();
            EXPECT_FALSE(QFileInfo::exists(ClaudeCodeSkillInstaller::skillDirectory()));
        }
        IntegrationState state;
        ASSERT_TRUE(test::refreshAndWait(state));
        EXPECT_FALSE(state.isClaudeCodeInstalled() || state.isCursorInstalled() || state.isCodexInstalled());
    }
    // Spins the main thread's event loop for a while (continuations of finished worker jobs run).
    static void turn(std::chrono::milliseconds time = 100ms)
    {
        test::waitUntil([] { return false; }, time);
    }
};

// Several listed names at once, the app's and a user's: an agent's "Uninstall" takes the first
// one found and every one that runs the app's tool, in every agent file; a user's entry it keeps
// gets a line in the log.
TEST_F(SeededHomesRemovalTest, SeveralListedNamesOursAndAUsers)
{
    for (const test::ListedServersHome &seeded : test::listedServersHomes()) {
        for (const Agent agent : kAgents) {
            SCOPED_TRACE(std::string(seeded.name) + " / " + agentName(agent));
            clearHome();
            const QString file = fileOf(agent);
            const bool toml = agent == Agent::codex;
            writeBytes(file, toml ? test::listedServersToml(seeded, home(), toolPath())
                                  : test::listedServersJson(seeded, home(), toolPath()));
            const auto removed = test::awaitTask(uninstall(agent));
            ASSERT_TRUE(removed.ok());
            EXPECT_TRUE(*removed.value);
            const QByteArray now = readBytes(file);
            EXPECT_EQ(toml ? test::serverNamesInToml(now) : test::serverNamesInJson(now), test::expectedNames(seeded))
                << now.constData();
            const QString where = agent == Agent::codex     ? QStringLiteral("Codex config.toml")
                                  : agent == Agent::cursor ? QStringLiteral("Cursor MCP config")
                                                           : QStringLiteral("Claude Code MCP config");
            QStringList keptLines;
            // Only a listed name left in place gets its line.
            for (const QString &name : test::listedLeft(seeded))
                keptLines.append(QStringLiteral("Kept ") + name + QStringLiteral(" in ") + where
                                 + QStringLiteral(": it does not run the Quellix tool"));
            EXPECT_EQ(recorders().lines(QStringLiteral("reset")).filter(QStringLiteral("Kept ")), keptLines);
        }
    }
}

// An "Uninstall" clicked while the launch's refresh runs, and the refresh asked while an
// "Uninstall" runs: whichever was asked first, nothing of the app's is left afterwards. The
// worker is held at chosen points so that each order is met exactly: the refresh has looked
// for the entry and not yet rewritten it when the removal is asked.
TEST_F(SeededHomesRemovalTest, UninstallRacingTheLaunchRefreshInBothOrders)
{
    setRollout(false);
    for (const Agent agent : kAgents) {
        SCOPED_TRACE(agentName(agent));
        {
            SCOPED_TRACE("the refresh first");
            seedInstalled(agent);
            auto first = std::make_unique<test::WorkerGate>();
            QCoro::Task<> refreshing = refresh(agent);
            auto second = std::make_unique<test::WorkerGate>();
            first->release();
            ASSERT_TRUE(second->waitEntered());
            turn(); // the refresh's next step, if it has one, is asked now, behind the second gate
            QCoro::Task<bool> removing = uninstall(agent);
            turn();
            second->release();
            ASSERT_TRUE(test::awaitTask(std::move(refreshing)).ok());
            const auto removed = test::awaitTask(std::move(removing));
            ASSERT_TRUE(removed.ok());
            EXPECT_TRUE(*removed.value);
            expectNothingOfOurs(agent);
        }
        {
            SCOPED_TRACE("the removal first");
            seedInstalled(agent);
            auto gate = std::make_unique<test::WorkerGate>();
            QCoro::Task<bool> removing = uninstall(agent);
            turn();
            QCoro::Task<> refreshing = refresh(agent);
            turn();
            gate->release();
            const auto removed = test::awaitTask(std::move(removing));
            ASSERT_TRUE(removed.ok());
            EXPECT_TRUE(*removed.value);
            ASSERT_TRUE(test::awaitTask(std::move(refreshing)).ok());
            expectNothingOfOurs(agent);
        }
    }
}

// The skill refresh (after a change of feature access) fetches the skill's text from the tool
// before it writes; an "Uninstall" asked meanwhile, or just before, wins: the refresh writes
// nothing back, neither the skill nor the entry.
TEST_F(SeededHomesRemovalTest, UninstallRacingTheSkillRefresh)
{
    setRollout(false);
    const struct {
        Agent agent;
        QCoro::Task<> (*refresh)();
    } cases[] = {{Agent::claudeCode, &ClaudeCodeSkillInstaller::ensureSkillUpdated},
                 {Agent::codex, &CodexInstaller::ensureSkillUpdated}};
    for (const auto &c : cases) {
        SCOPED_TRACE(agentName(c.agent));
        for (const bool refreshFirst : {true, false}) {
            SCOPED_TRACE(refreshFirst ? "the refresh first" : "the removal first");
            seedInstalled(c.agent);
            auto gate = std::make_unique<test::WorkerGate>();
            std::optional<QCoro::Task<>> refreshing;
            if (refreshFirst)
                refreshing.emplace(c.refresh()); // waits for the tool's skill text
            QCoro::Task<bool> removing = uninstall(c.agent);
            if (!refreshFirst)
                refreshing.emplace(c.refresh());
            gate->release();
            const auto removed = test::awaitTask(std::move(removing));
            ASSERT_TRUE(removed.ok());
            EXPECT_TRUE(*removed.value);
            ASSERT_TRUE(test::awaitTask(std::move(*refreshing)).ok());
            expectNothingOfOurs(c.agent);
        }
    }
}

// A file the user made read-only is left byte for byte by install, refresh and removal, and the
// removal reports its failure (the card then says so).
TEST_F(SeededHomesRemovalTest, ReadOnlyFiles)
{
    setRollout(false);
    for (const Agent agent : kAgents) {
        SCOPED_TRACE(agentName(agent));
        const QString file = fileOf(agent);
        const Home home{"", agent};
        // An entry an older version wrote, so that every step has something to change.
        seedInstalled(agent);
        QFile::remove(CodexInstaller::backupPath(file));
        writeBytes(file, readBytes(file).replace(toolPath().toUtf8(), "/old/quellix"));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        const QByteArray seeded = readBytes(file);
        EXPECT_FALSE(install(home));
        launchRefresh();
        const auto removed = test::awaitTask(uninstall(agent));
        ASSERT_TRUE(removed.ok());
        EXPECT_FALSE(*removed.value) << "a removal that left the entry in place reports it";
        EXPECT_EQ(readBytes(file), seeded);
        EXPECT_EQ(modeOf(file), 0444u);
        EXPECT_FALSE(QFileInfo::exists(CodexInstaller::backupPath(file)));
        const QStringList errors = recorders().lines(QStringLiteral("reset"), BreadcrumbLevel::error);
        EXPECT_FALSE(errors.filter(QStringLiteral(" is read-only")).isEmpty()) << errors.join(u'\n').toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }
}

// An installation writes in several jobs (the entry, later the skill folder and file after the
// tool's answers); an "Uninstall" that runs between them wins: the installation's later jobs
// write nothing, so no skill is left without its entry, and the installation reports failure.
// The removal is run while the tool answers slowly at one of two points: the proxy setting
// (Claude Code asks it between the entry and the skill) and the skill's text.
TEST_F(SeededHomesRemovalTest, UninstallDuringAnInstallationLeavesNothingBehind)
{
    setRollout(false);
    const struct {
        Agent agent;
        const char *slowSubcommand;
        QByteArray answer;
    } rows[] = {
        {Agent::claudeCode, "mcp-proxy-json", R"({"enabled":false})"},
        {Agent::claudeCode, "skill", "skill text"},
        {Agent::codex, "skill", "skill text"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(agentName(row.agent)) + ", slow " + row.slowSubcommand);
        clearHome();
        QDir().mkpath(CodexInstaller::codexDirectory());
        writeBytes(fileOf(row.agent), row.agent == Agent::codex
                                          ? QByteArray("[mcp_servers.github]\ncommand = \"gh-mcp\"\n")
                                          : QByteArray(R"({"mcpServers": {"github": {"command": "gh-mcp"}}})"));
        const QString slow = QString::fromLatin1(row.slowSubcommand);
        m_scenario.set(slow, {.stdoutBytes = row.answer, .delay = std::chrono::milliseconds(1500)});
        const qsizetype callsBefore = m_scenario.calls(slow).size();
        QCoro::Task<InstallOutcome> installing = row.agent == Agent::claudeCode
            ? ClaudeCodeSkillInstaller::installClaudeCodeSkill(true)
            : CodexInstaller::installCodex(true);
        // The entry is written and the tool is being asked.
        ASSERT_TRUE(test::waitUntil([&] { return m_scenario.calls(slow).size() > callsBefore; }, 10s));
        ASSERT_TRUE(MCPConfigHelper::hasServer(fileOf(row.agent)) || CodexInstaller::hasServer());
        const auto removed = test::awaitTask(uninstall(row.agent));
        ASSERT_TRUE(removed.ok());
        EXPECT_TRUE(*removed.value);
        const auto installed = test::awaitTask(std::move(installing));
        ASSERT_TRUE(installed.ok());
        EXPECT_EQ(*installed.value, InstallOutcome::failed);
        expectNothingOfOurs(row.agent);
        m_scenario.clear(slow);
    }
}

// An "Uninstall" that cannot change one of the files or folders it would change (the user made
// it read-only) removes nothing at all: every file and folder stays as it was, detection still
// finds the integration (so a reopened card offers "Uninstall" again, as the files say), and the
// removal reports its failure. Once the file or folder may be written again, the same removal
// takes everything. The modes count for the superuser too.
TEST_F(SeededHomesRemovalTest, ARefusedRemovalRemovesNothing)
{
    setRollout(false);
    const struct {
        Agent agent;
        const char *readOnly; // under the home
        mode_t mode;
        const char *why = " is read-only"; // in an error line
    } rows[] = {
        {Agent::claudeCode, ".claude.json", 0444},
        {Agent::claudeCode, ".claude/settings.json", 0444, "Failed to update settings.json"},
        {Agent::claudeCode, ".claude/skills", 0555},
        {Agent::codex, ".codex/config.toml", 0444},
        {Agent::codex, ".codex/skills", 0555},
        {Agent::codex, ".codex", 0555},
        {Agent::cursor, ".cursor/mcp.json", 0444},
        {Agent::cursor, ".cursor", 0555},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(agentName(row.agent)) + ": " + row.readOnly);
        seedInstalled(row.agent);
        const QString readOnly = path(QString::fromLatin1(row.readOnly));
        const mode_t before = modeOf(readOnly);
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), row.mode), 0);
        const test::FolderSnapshot seeded = test::FolderSnapshot::of(home());

        const auto refused = test::awaitTask(uninstall(row.agent));
        ASSERT_TRUE(refused.ok());
        EXPECT_FALSE(*refused.value);
        EXPECT_EQ(test::FolderSnapshot::of(home()).differencesFrom(seeded), QStringList());
        IntegrationState state;
        ASSERT_TRUE(test::refreshAndWait(state));
        const bool installed = row.agent == Agent::claudeCode ? state.isClaudeCodeInstalled()
                               : row.agent == Agent::codex    ? state.isCodexInstalled()
                                                              : state.isCursorInstalled();
        EXPECT_TRUE(installed);
        // The settings' own line says why (under its category), the removal's what it did.
        const QStringList errors = recorders().lines(QStringLiteral("reset"), BreadcrumbLevel::error)
            + recorders().lines(QStringLiteral("claudesettings"), BreadcrumbLevel::error);
        EXPECT_FALSE(errors.filter(QString::fromLatin1(row.why)).isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_FALSE(errors.filter(QStringLiteral("nothing was removed")).isEmpty()) << errors.join(u'\n').toStdString();

        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), before), 0);
        const auto removed = test::awaitTask(uninstall(row.agent));
        ASSERT_TRUE(removed.ok());
        EXPECT_TRUE(*removed.value);
        expectNothingOfOurs(row.agent);
    }
}

// A file of another user keeps its owner, group and mode through install, refresh and
// removal. Giving a file another owner needs root; elsewhere the test is skipped.
TEST_F(SeededHomesRemovalTest, ForeignOwnedFiles)
{
    const std::pair<uid_t, gid_t> foreign{4321, 4322};
    {
        const QString probe = path(QStringLiteral("owner-probe"));
        writeBytes(probe, "x");
        if (::chown(QFile::encodeName(probe).constData(), foreign.first, foreign.second) != 0)
            GTEST_SKIP() << "giving a file another owner needs root (chown: " << std::strerror(errno) << ")";
        QFile::remove(probe);
    }
    setRollout(false);
    for (const Agent agent : kAgents) {
        SCOPED_TRACE(agentName(agent));
        const QString file = fileOf(agent);
        const Home home{"", agent};
        auto owner = [&] {
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            return std::pair{st.st_uid, st.st_gid};
        };
        seedInstalled(agent);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), foreign.first, foreign.second), 0);
        ASSERT_TRUE(install(home));
        launchRefresh();
        EXPECT_EQ(owner(), foreign);
        const auto removed = test::awaitTask(uninstall(agent));
        ASSERT_TRUE(removed.ok());
        EXPECT_TRUE(*removed.value);
        EXPECT_FALSE(readBytes(file).contains(toolPath().toUtf8()));
        EXPECT_EQ(owner(), foreign);
        EXPECT_EQ(modeOf(file), 0640u);
    }
}

} // namespace
} // namespace quellix
