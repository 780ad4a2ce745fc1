// The launch's refresh against a home seeded with the agents' real-looking files: our entries
// are rewritten with the current tool path, nothing is added, and everything else survives.
#include "IntegrationsTestSupport.h"
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/CodexInstaller.h"
#include "integrations/CursorInstaller.h"
#include "integrations/IntegrationConfig.h"
#include "integrations/IntegrationState.h"
#include "support/AwaitTask.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <sys/stat.h>

namespace quellix {
namespace {

using test::IntegrationsTest;

using test::modeOf;

// The first two tests seed a test home, run launch() and then compare what the files hold. The
// third starts single refreshes itself, because it has to look at the moment between a refresh's
// start and its end.
class LaunchRefreshTest : public IntegrationsTest {
protected:
    // Each step is awaited to its end before the next starts, so no two of them work on the home
    // at once. An ASSERT that fails in here leaves only launch(); the calling test carries on with
    // its own checks.
    void launch()
    {
        ASSERT_TRUE(test::awaitTask(ClaudeCodeInstaller::ensureMCPUpdated()).ok());
        ASSERT_TRUE(test::awaitTask(CursorInstaller::ensureMCPUpdated()).ok());
        ASSERT_TRUE(test::awaitTask(CodexInstaller::ensureMCPUpdated()).ok());
        // With std::nullopt the request names no agent: the tool call recorded in the second test
        // is just "reconcile --channel public". With the rollout off it ends well without any tool
        // call.
        const auto reconcile = test::awaitTask(
            IntegrationConfig::apply(IntegrationConfig::Action::reconcile, std::nullopt, IntegrationConfig::Trigger::launch));
        ASSERT_TRUE(reconcile.ok());
    }
    // Gives a copy of the document without the named servers, so two documents can be compared
    // with our entry left out. A name that is absent is skipped, and a document without
    // "mcpServers" comes back with an empty one.
    QJsonObject withoutServer(QJsonObject document, const QStringList &names) const
    {
        // toObject() hands out a copy, so the shortened object has to be inserted again below for
        // the removal to show.
        QJsonObject servers = document.value(QStringLiteral("mcpServers")).toObject();
        for (const QString &name : names)
            servers.remove(name);
        document.insert(QStringLiteral("mcpServers"), servers);
        return document;
    }
};

// Our entry has the legacy capitalised name. The empty "mcpServers" inside the project is a
// different member from the top-level one and must stay as it is.
const QByteArray kClaudeJson = R"({
  "numStartups": 7, "autoUpdates": false,
  "projects": {"/home/me/api": {"allowedTools": [], "mcpServers": {}}},
  "mcpServers": {
    "Quellix": {"command": "/Applications/old/quellix", "args": ["mcp"]},
    "linear": {"type": "sse", "url": "https://mcp.example.com/sse", "env": {"LINEAR_KEY": "lin_secret"}}
  }
})";
// The raw string needs its own delimiter, since the deny rule contains a parenthesis followed by a
// quote, which would end a plain one early.
const QByteArray kSettingsJson = R"j({"model": "opus", "permissions": {"allow": ["Read"], "deny": ["Bash(rm:*)"]},
  "hooks": {"Stop": [{"command": "notify-send done"}]}})j";
// Our old entry carries an "env" that the fresh entry doesn't have, which tells a replaced entry
// from a merged one.
const QByteArray kCursorJson = R"({"mcpServers": {"quellix": {"command": "/old/quellix", "args": ["mcp"], "env": {"A": "1"}},
  "postgres": {"command": "pg-mcp", "env": {"PGPASSWORD": "pw"}}}})";
// Our table sits between the user's settings and a commented table, so text on both sides of it is
// put to the test.
const QByteArray kCodexToml = "# managed by hand\nmodel = \"o3\"\napproval_policy = \"on-request\"\n\n"
                              "[mcp_servers.quellix]\ncommand = \"/old/quellix\"\nargs = [\"mcp\"]\n\n"
                              "# database access\n[mcp_servers.postgres]\ncommand = \"pg-mcp\"\n"
                              "env = { PGPASSWORD = \"pw\" }\n\n[profiles.fast]\nmodel = \"o4-mini\"\n";

TEST_F(LaunchRefreshTest, RewritesOurEntriesAndKeepsEverythingElse)
{
    // With the rollout off, the changes checked below come from the three ensureMCPUpdated() calls
    // and not from a plugin run.
    setRollout(false);
    // ".claude.json" is a link into a dotfiles folder; config.toml is private.
    writeBytes(path(QStringLiteral("dotfiles/claude.json")), kClaudeJson);
    // A private mode shows whether the rewrite keeps the permissions or falls back to those of a
    // newly made file.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("dotfiles/claude.json"))).constData(), 0600), 0);
    // The link's target is relative, so it resolves against the folder of the link, the home.
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/claude.json"), path(QStringLiteral(".claude.json"))));
    writeBytes(path(QStringLiteral(".claude/settings.json")), kSettingsJson);
    // Only Claude Code gets a skill folder; the Codex expectation at the end of the test rests on
    // there being none for it.
    QDir().mkpath(path(QStringLiteral(".claude/skills/quellix")));
    writeBytes(path(QStringLiteral(".cursor/mcp.json")), kCursorJson);
    writeBytes(path(QStringLiteral(".codex/config.toml")), kCodexToml);
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral(".codex/config.toml"))).constData(), 0600), 0);

    launch();

    // Exactly two members: an "env" left over from the old Cursor entry would break the equality.
    const QJsonObject ourEntry{{QStringLiteral("command"), toolPath()}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    // Claude Code: the legacy entry became "quellix", the rest is equal, the link and mode stay.
    const QJsonObject claude = readObject(path(QStringLiteral(".claude.json")));
    EXPECT_EQ(claude.value(QStringLiteral("mcpServers")).toObject().value(QStringLiteral("quellix")).toObject(), ourEntry);
    // The two sides drop different names because the refresh renamed the entry: "quellix" after,
    // "Quellix" before. Parsed objects are compared, so spacing and member order don't count here.
    EXPECT_EQ(withoutServer(claude, {QStringLiteral("quellix")}),
              withoutServer(QJsonDocument::fromJson(kClaudeJson).object(), {QStringLiteral("Quellix")}));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral(".claude.json"))).isSymLink());
    EXPECT_EQ(modeOf(path(QStringLiteral("dotfiles/claude.json"))), 0600u);
    // Its settings gained the two patterns after the user's own.
    QJsonObject settings = readObject(path(QStringLiteral(".claude/settings.json")));
    // Array equality includes the order, so the user's "Read" has to stay first.
    EXPECT_EQ(settings.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("allow")).toArray(),
              (QJsonArray{QStringLiteral("Read"), QStringLiteral("mcp__quellix__*"), QStringLiteral("Skill(quellix)")}));
    QJsonObject settingsBefore = QJsonDocument::fromJson(kSettingsJson).object();
    // The allow list has grown, so "permissions" is taken out of both sides before the remaining
    // settings are compared.
    settings.remove(QStringLiteral("permissions"));
    settingsBefore.remove(QStringLiteral("permissions"));
    EXPECT_EQ(settings, settingsBefore);
    // Cursor: our entry replaced wholesale, the other server untouched.
    const QJsonObject cursor = readObject(path(QStringLiteral(".cursor/mcp.json")));
    EXPECT_EQ(cursor.value(QStringLiteral("mcpServers")).toObject().value(QStringLiteral("quellix")).toObject(), ourEntry);
    EXPECT_EQ(withoutServer(cursor, {QStringLiteral("quellix")}),
              withoutServer(QJsonDocument::fromJson(kCursorJson).object(), {QStringLiteral("quellix")}));
    // Codex: the text outside our block is unchanged; the block moved to the end with the new path.
    const QByteArray expectedToml = "# managed by hand\nmodel = \"o3\"\napproval_policy = \"on-request\"\n\n"
                                    "# database access\n[mcp_servers.postgres]\ncommand = \"pg-mcp\"\n"
                                    "env = { PGPASSWORD = \"pw\" }\n\n[profiles.fast]\nmodel = \"o4-mini\"\n\n"
                                    "[mcp_servers.quellix]\ncommand = \""
                                    + toolPath().toUtf8() + "\"\nargs = [\"mcp\"]\n";
    // Compared as bytes, not as parsed TOML, because the user's comments and blank lines must
    // survive too.
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml"))), expectedToml);
    EXPECT_EQ(modeOf(path(QStringLiteral(".codex/config.toml"))), 0600u);
    // The backup holds the text from before the rewrite, including the password in it, hence the
    // same private mode.
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml.quellix.bak"))), kCodexToml);
    EXPECT_EQ(modeOf(path(QStringLiteral(".codex/config.toml.quellix.bak"))), 0600u);
    // The rollout is off: no plugin run.
    EXPECT_TRUE(m_scenario.calls(QStringLiteral("integrations-json")).isEmpty());

    // A second launch changes nothing.
    const QByteArray claudeBytes = readBytes(path(QStringLiteral(".claude.json")));
    // The second run finds current entries. If it rewrote config.toml anyway, the backup could end
    // up with the refreshed text and the user's original would be lost.
    launch();
    EXPECT_EQ(readBytes(path(QStringLiteral(".claude.json"))), claudeBytes);
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml"))), expectedToml);
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml.quellix.bak"))), kCodexToml);

    IntegrationState state;
    // The refresh must have finished before the three flags are read.
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_TRUE(state.isClaudeCodeInstalled());
    EXPECT_TRUE(state.isCursorInstalled());
    EXPECT_FALSE(state.isCodexInstalled()) << "no Codex skill folder and the rollout is off";
}

TEST_F(LaunchRefreshTest, AddsNothingAndLeavesUnparseableFilesAlone)
{
    setRollout(true);
    writeBytes(path(QStringLiteral(".claude.json")), R"({"mcpServers": {"linear": {}}})");
    // The text names our server but breaks off before its value, so finding the name is no reason
    // to write.
    writeBytes(path(QStringLiteral(".cursor/mcp.json")), "{\"mcpServers\": {\"quellix\": ");
    writeBytes(path(QStringLiteral(".codex/config.toml")), "model = \"o3\"\n");

    launch();

    EXPECT_EQ(readBytes(path(QStringLiteral(".claude.json"))), QByteArray(R"({"mcpServers": {"linear": {}}})"));
    EXPECT_EQ(readBytes(path(QStringLiteral(".cursor/mcp.json"))), QByteArray("{\"mcpServers\": {\"quellix\": "));
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml"))), QByteArray("model = \"o3\"\n"));
    // In the first test the same launch added patterns to the settings; here the Claude file has
    // no entry of ours, so no settings file appears.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".claude/settings.json"))));
    // With the rollout on the launch reconciles both agents.
    ASSERT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).size(), 1);
    EXPECT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).first().args,
              (QStringList{"integrations-json", "reconcile", "--channel", "public"}));
    // One tool run accounts for both agents: a single call above, two events here.
    EXPECT_EQ(recorders().events(QStringLiteral("plugin.synced")).size(), 2);
}

// The launch's refresh reads and writes on the worker: with an agent's file a pipe nobody writes
// to yet, starting the refresh returns at once and the main thread keeps running; once fed, the
// entry of ours is rewritten and every other value keeps its text.
TEST_F(LaunchRefreshTest, TheRefreshNeverKeepsTheMainThreadWaitingForAFile)
{
    setRollout(false);
    // The seeds use three different names for our entry, and each must end up as "quellix". The
    // numbers 1.0 and -0 would become 1 and 0 if they were written back from a parsed value. In
    // the JSON rows the expected text has a space after the colon that the seed lacks: the layout
    // may change, the number's text may not.
    const struct {
        const char *name;
        const char *file;
        QByteArray seeded;
        QCoro::Task<> (*refresh)();
        QByteArray kept;       // text that must survive the rewrite
        QByteArray rewritten;  // text of the fresh entry
    } cases[] = {
        {"Claude Code", ".claude.json", R"({"mcpServers":{"zuvra":{"command":"/old"}},"n":1.0})",
         &ClaudeCodeInstaller::ensureMCPUpdated, "\"n\": 1.0", "\"quellix\": {"},
        {"Cursor", ".cursor/mcp.json", R"({"mcpServers":{"quellix":{"command":"/old"}},"n":-0})",
         &CursorInstaller::ensureMCPUpdated, "\"n\": -0", "\"quellix\": {"},
        {"Codex", ".codex/config.toml", "n = 1.0\n\n[mcp_servers.Quellix]\ncommand = \"/old\"\n",
         &CodexInstaller::ensureMCPUpdated, "n = 1.0\n", "[mcp_servers.quellix]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.file));
        // The agent's folder has to exist before the pipe can be made in it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        test::PipedAgentFile pipe(file, c.seeded);
        ASSERT_TRUE(pipe.made());

        // Started but not awaited yet: a read on this thread would wait here for a writer.
        QCoro::Task<> refresh = c.refresh();

        EXPECT_FALSE(pipe.fedLate()) << "the refresh read the file on the main thread";
        pipe.feed();
        // Only now that the pipe is fed can the task finish.
        ASSERT_TRUE(test::awaitTask(std::move(refresh)).ok());
        const QByteArray now = readBytes(file);
        EXPECT_TRUE(now.contains(c.kept)) << now.constData();
        EXPECT_TRUE(now.contains(c.rewritten)) << now.constData();
        EXPECT_TRUE(now.contains(toolPath().toUtf8())) << now.constData();
        // Shows that the old command is gone and not merely joined by the new one.
        EXPECT_FALSE(now.contains("/old")) << now.constData();
    }
}

} // namespace
} // namespace quellix
