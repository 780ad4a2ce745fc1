/*
 * Checks how our server entry gets into and out of an agent's JSON file without harm to anything
 * else in it. Most tests seed a file in a test home, call the helper and compare the result with
 * the seed, as parsed objects where a change is expected and as bytes where none is. The recorders
 * keep the log lines, which tell apart failures that all return false. The guard test works on
 * parsed documents alone, and the last test tries the nesting limit on installing, on removing and
 * on Claude Code's settings.
 */
#include "integrations/MCPConfigHelper.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "integrations/ClaudeSettingsHelper.h"

#include <QJsonArray>
#include <sys/stat.h>

namespace quellix {
namespace {

using test::IntegrationsTest;

class MCPConfigHelperTest : public IntegrationsTest {
protected:
    // The complete entry an install writes. Comparing with it as a whole also catches members left
    // over from an older entry, such as the "env" in the seed above.
    QJsonObject entry() const
    {
        return QJsonObject{{QStringLiteral("command"), toolPath()}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    }
};

// A realistic ".claude.json": other servers with their env, unknown top-level members.
const QByteArray kRealistic = R"({
  "numStartups": 42,
  "projects": {"/home/me/src": {"allowedTools": ["Bash"], "history": [{"display": "hi"}]}},
  "oauthAccount": {"emailAddress": "me@example.com"},
  "mcpServers": {
    "github": {"command": "gh-mcp", "args": [], "env": {"GITHUB_TOKEN": "ghp_secret"}},
    "Quellix": {"command": "/old/quellix", "args": ["mcp"], "env": {"X": "1"}},
    "zuvra": {"command": "/old/zuvra", "args": ["mcp"]}
  },
  "bigNumber": 9007199254740993
})";

// Two legacy entries, "Quellix" and "zuvra", become the single entry "quellix".
TEST_F(MCPConfigHelperTest, InstallKeepsEveryOtherMemberAndReplacesLegacyEntries)
{
    const QString file = path(QStringLiteral(".claude.json"));
    writeBytes(file, kRealistic);
    // The seed holds legacy names only, so hasServer() counts those as ours too.
    ASSERT_TRUE(MCPConfigHelper::hasServer(file));

    ASSERT_TRUE(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code")));

    // The expected document is derived from the seed, so a lost or altered member shows up without
    // being listed here.
    QJsonObject expected = QJsonDocument::fromJson(kRealistic).object();
    QJsonObject servers = expected.value(QStringLiteral("mcpServers")).toObject();
    servers.remove(QStringLiteral("Quellix"));
    servers.remove(QStringLiteral("zuvra"));
    servers.insert(QStringLiteral("quellix"), entry());
    expected.insert(QStringLiteral("mcpServers"), servers);
    EXPECT_EQ(readObject(file), expected);
    // This number is 2^53 + 1, which a double can't hold: it would come back as 9007199254740992.
    // The check is therefore on the file's text.
    EXPECT_TRUE(readBytes(file).contains("9007199254740993"));
    EXPECT_TRUE(MCPConfigHelper::hasServer(file));
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp")).contains(QStringLiteral("Claude Code MCP config installed as 'quellix'")));

    // Installing again gives the same bytes.
    const QByteArray first = readBytes(file);
    ASSERT_TRUE(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code")));
    EXPECT_EQ(readBytes(file), first);
}

// A missing file is a valid start and gives a new document. An existing but empty file is refused,
// as the next test shows.
TEST_F(MCPConfigHelperTest, NoFileCreatesOnlyTheEntry)
{
    const QString file = path(QStringLiteral(".claude.json"));
    EXPECT_FALSE(MCPConfigHelper::hasServer(file));
    ASSERT_TRUE(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code")));
    EXPECT_EQ(readObject(file), (QJsonObject{{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("quellix"), entry()}}}}));
    EXPECT_TRUE(MCPConfigHelper::hasServer(file));
}

// Files that must never be overwritten: each is left byte for byte and hasServer is false.
TEST_F(MCPConfigHelperTest, FilesItCannotUseAreLeftByteForByte)
{
    // Two kinds of refusal: text that doesn't parse is logged as an error, while valid JSON of the
    // wrong shape is refused without an error line.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *errorLine; // logged by installServer, or nullptr
    } cases[] = {
        {"invalid JSON", "{\"mcpServers\": {\"quellix\": ", "Could not parse existing .claude.json"},
        {"top-level array", "[{\"mcpServers\": {\"quellix\": {}}}]", nullptr},
        {"mcpServers is an array", "{\"mcpServers\": [\"quellix\"]}", nullptr},
        {"mcpServers is a string", "{\"mcpServers\": \"quellix\"}", nullptr},
        {"empty file", "", "Could not parse existing .claude.json"},
    };
    const QString file = path(QStringLiteral(".claude.json"));
    for (const auto &c : cases) {
        // Drops the previous row's lines, since the error list below is compared as a whole.
        recorders().clear();
        writeBytes(file, c.bytes);
        EXPECT_FALSE(MCPConfigHelper::hasServer(file)) << c.name;
        EXPECT_FALSE(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code"))) << c.name;
        EXPECT_EQ(readBytes(file), c.bytes) << c.name;
        // Collected after both calls. For the rows with an error line the list must hold exactly
        // that one, so hasServer() may not log an error of its own for them.
        const QStringList errors = recorders().lines(QStringLiteral("mcp"), BreadcrumbLevel::error);
        if (c.errorLine)
            EXPECT_EQ(errors, QStringList{QString::fromUtf8(c.errorLine)}) << c.name;
        else
            EXPECT_TRUE(errors.isEmpty()) << c.name;
    }
}

// Something that exists but cannot be read as a file (here a folder, which no privilege reads).
TEST_F(MCPConfigHelperTest, UnreadableFileIsLoggedAndNotTouched)
{
    const QString file = path(QStringLiteral(".claude.json"));
    // Makes the folder ".claude.json" and a folder within it; the inner one shows at the end that
    // the content was left alone.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    EXPECT_FALSE(MCPConfigHelper::hasServer(file));
    // Here hasServer() does log, with the full path, unlike for the files above that can be read
    // but not used.
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp"), BreadcrumbLevel::error).contains(QStringLiteral("Failed to read MCP config at ") + file));
    EXPECT_FALSE(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code")));
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp"), BreadcrumbLevel::error).contains(QStringLiteral("Could not parse existing .claude.json")));
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("/inside")));
}

// The write must reach the file behind the link. Replacing the link itself would cut the user's
// dotfiles off from the agent.
TEST_F(MCPConfigHelperTest, SymlinkedFileIsWrittenThroughAndKeepsItsMode)
{
    const QString target = path(QStringLiteral("dotfiles/claude.json"));
    writeBytes(target, R"({"theme": "dark"})");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    const QString link = path(QStringLiteral(".claude.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/claude.json"), link));

    ASSERT_TRUE(MCPConfigHelper::installServer(link, QStringLiteral("Claude Code")));

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The link was made with a relative target, but symLinkTarget() gives the absolute path, so it
    // can be compared with the target directly.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(readObject(target).value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
    EXPECT_TRUE(readObject(target).value(QStringLiteral("mcpServers")).toObject().contains(QStringLiteral("quellix")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits, including setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Only the file may be created, not its folder: without ".cursor" the install fails and the home
// stays as it was.
TEST_F(MCPConfigHelperTest, MissingFolderFailsWithoutCreatingIt)
{
    const QString file = path(QStringLiteral(".cursor/mcp.json"));
    EXPECT_FALSE(MCPConfigHelper::installServer(file, QStringLiteral("Cursor")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".cursor"))));
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp"), BreadcrumbLevel::error).contains(QStringLiteral("Failed to write mcp.json")));
}

TEST_F(MCPConfigHelperTest, UITestModeTouchesNothing)
{
    // The mode outlives the call, so the result is stored and the mode switched off again before
    // the checks; otherwise it would carry over into later tests.
    quellix::testing::setUITestMode(true);
    const QString file = path(QStringLiteral(".claude.json"));
    const bool installed = MCPConfigHelper::installServer(file, QStringLiteral("Claude Code"));
    quellix::testing::setUITestMode(false);
    EXPECT_FALSE(installed);
    EXPECT_FALSE(QFileInfo::exists(file));
    // Not even a failure is logged, which sets this false apart from a failed install.
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp")).isEmpty());
}

// The guard every write passes: only our servers may differ between the old and the new
// document; any other difference, however small, stops the write.
TEST(MCPConfigHelperGuard, OnlyOurServersMayDiffer)
{
    // The names whose entries may differ. "gh" in the rows below isn't among them, so a change to
    // it counts.
    const QStringList names{QStringLiteral("quellix"), QStringLiteral("Quellix"), QStringLiteral("zuvra")};
    // Member order is free between different names, and strings are compared by what they read as,
    // so an escaped letter equals the plain one. Numbers are compared by their text: 1.0 is not 1.
    // Repeated names must keep both their count and their order.
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;
        bool same;
    } cases[] = {
        {"our entry added, replaced and legacy ones removed",
         R"({"a":1,"mcpServers":{"Quellix":{"command":"/old"},"gh":{"command":"g"}}})",
         R"({"mcpServers":{"gh":{"command":"g"},"quellix":{"command":"/new","args":["mcp"]}},"a":1})", true},
        {"an \"mcpServers\" made for our entry alone counts as missing", R"({"a":1})",
         R"({"a":1,"mcpServers":{"quellix":{}}})", true},
        {"strings that read the same", R"({"a":"caf\u00e9"})", R"({"a":"café"})", true},
        {"another server changed", R"({"mcpServers":{"gh":{"command":"g"}}})", R"({"mcpServers":{"gh":{"command":"h"}}})",
         false},
        {"another server removed", R"({"mcpServers":{"gh":{},"quellix":{}}})", R"({"mcpServers":{"quellix":{}}})", false},
        {"a member removed", R"({"a":1,"b":2})", R"({"a":1})", false},
        {"a number's text changed", R"({"a":1.0})", R"({"a":1})", false},
        {"-0 became 0", R"({"a":-0})", R"({"a":0})", false},
        {"a big integer rounded", R"({"a":12345678901234567890})", R"({"a":12345678901234567000})", false},
        {"repeated names collapsed", R"({"a":1,"a":2})", R"({"a":2})", false},
        {"repeated names reordered", R"({"a":1,"a":2})", R"({"a":2,"a":1})", false},
        {"a nested value changed", R"({"p":{"x":[1,{"y":true}]}})", R"({"p":{"x":[1,{"y":false}]}})", false},
        {"a value's type changed", R"({"a":"1"})", R"({"a":1})", false},
    };
    for (const auto &c : cases) {
        const std::optional<AgentJson> before = AgentJson::parse(c.before, nullptr);
        const std::optional<AgentJson> after = AgentJson::parse(c.after, nullptr);
        // Both sides must parse before they are dereferenced; a row with a typo stops here with
        // its name instead of passing as "different".
        ASSERT_TRUE(before && after) << c.name;
        EXPECT_EQ(MCPConfigHelper::sameApartFromServers(*before, *after, names), c.same) << c.name;
    }
}

} // namespace
} // namespace quellix

namespace quellix {
namespace {

// A file nested deeper than the editable depth is left byte for byte by every edit (writing it
// would indent every level: a 1000-deep file grew to hundreds of megabytes), with a log line
// that says why where the removal logs; one exactly at that depth is edited as usual.
TEST_F(MCPConfigHelperTest, AFileNestedTooDeepIsLeftByteForByte)
{
    // The top-level object counts as one level; every array adds one.
    auto nested = [](int depth) {
        QByteArray inner = "1";
        // For depth 3 the loop runs twice and gives [[1]]: two arrays plus the top-level object.
        // The "mcpServers" branch is itself three levels deep, so for the depths used here the
        // "deep" member sets the nesting.
        for (int i = 1; i < depth; ++i)
            inner = "[" + inner + "]";
        return QByteArray(R"({"deep": )") + inner + R"(, "mcpServers": {"quellix": {"command": "/old"}}})";
    };
    // The depths in the loop and the "64" in the expected message are written out, so a changed
    // limit should stop the test here first.
    ASSERT_EQ(AgentJson::kEditableDepth, 64);
    const QString file = path(QStringLiteral(".claude.json"));
    const QString settings = path(QStringLiteral(".claude/settings.json"));
    // 64 is the last depth that may be edited, 65 the first that may not, and 1000 is far beyond
    // it.
    for (const int depth : {64, 65, 1000}) {
        SCOPED_TRACE(depth);
        const QByteArray seeded = nested(depth);
        const bool editable = depth <= AgentJson::kEditableDepth;
        writeBytes(file, seeded);
        EXPECT_EQ(MCPConfigHelper::installServer(file, QStringLiteral("Claude Code")), editable);
        if (editable) {
            EXPECT_TRUE(readBytes(file).contains(toolPath().toUtf8()));
        } else {
            EXPECT_EQ(readBytes(file), seeded);
            EXPECT_TRUE(recorders().lines(QStringLiteral("mcp"), BreadcrumbLevel::error)
                            .contains(QStringLiteral("Could not parse existing .claude.json")));
        }

        // Seeded afresh, because at depth 64 the install has just rewritten the file.
        writeBytes(file, seeded);
        const MCPConfigHelper::Removal removal =
            MCPConfigHelper::removeServer(file, {QStringLiteral("quellix")}, OwnServers::Tool());
        EXPECT_EQ(removal.result, editable ? MCPConfigHelper::Removal::Result::removed
                                           : MCPConfigHelper::Removal::Result::failed);
        if (!editable) {
            // The removal hands its reason back in the result, whereas the install above only
            // returns false and logs.
            EXPECT_EQ(removal.error, QStringLiteral("The file is nested deeper than 64 levels"));
            EXPECT_EQ(readBytes(file), seeded);
        }

        // Claude Code's settings, the same way.
        const QByteArray deepSettings = QByteArray(R"({"permissions": {"allow": ["mcp__quellix__*"]}, )")
            + nested(depth).mid(1);
        // mid(1) cut off the opening brace of the nested document, so its members joined the
        // object that starts with "permissions" and the depth stayed the same.
        writeBytes(settings, deepSettings);
        EXPECT_EQ(ClaudeSettingsHelper::removePermissions(), editable);
        if (!editable)
            EXPECT_EQ(readBytes(settings), deepSettings);
        // Without this, the log line from depth 65 would also satisfy the check at depth 1000.
        recorders().clear();
    }
}

} // namespace
} // namespace quellix
