// Taking one agent's integration away: exactly the service's entries, skills, permissions and
// block go, every other thing of the user's stays (a development entry of the user's under a
// listed name among them), unreadable files are left alone, and no file is touched on the main
// thread.

#include "integrations/AgentRemoval.h"

#include "IntegrationsTestSupport.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/IntegrationState.h"
#include "integrations/OwnServers.h"
#include "support/AwaitTask.h"
#include "support/RefreshAndWait.h"

#include <QJsonArray>

namespace quellix {
namespace {

using namespace std::chrono_literals;

class AgentRemovalTest : public test::IntegrationsTest {
protected:
    QJsonObject entry(const QString &command) const
    {
        return {{QStringLiteral("command"), command}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    }
    void seedClaudeCode()
    {
        writeBytes(path(QStringLiteral(".claude.json")),
                   QJsonDocument(QJsonObject{{QStringLiteral("numStartups"), 7},
                                             {QStringLiteral("mcpServers"),
                                              QJsonObject{{QStringLiteral("quellix"), entry(toolPath())},
                                                          {QStringLiteral("Quellix"), entry(QStringLiteral("/old"))},
                                                          {QStringLiteral("quellix-dev"), entry(kUsersBuild)},
                                                          {QStringLiteral("github"), entry(QStringLiteral("gh-mcp"))}}}})
                       .toJson());
        writeBytes(path(QStringLiteral(".claude/skills/quellix/SKILL.md")), "skill");
        writeBytes(path(QStringLiteral(".claude/skills/zuvra/SKILL.md")), "old skill");
        writeBytes(path(QStringLiteral(".claude/skills/mine/SKILL.md")), "the user's");
        QJsonObject settings{{QStringLiteral("permissions"),
                              QJsonObject{{QStringLiteral("allow"),
                                           QJsonArray{ClaudeSettingsHelper::mcpAllowPattern(),
                                                      QStringLiteral("Bash(ls)"),
                                                      ClaudeSettingsHelper::skillAllowPattern()}}}},
                             {QStringLiteral("deniedMcpServers"),
                              QJsonArray{ClaudeSettingsHelper::remoteMCPDeny(),
                                         QJsonObject{{QStringLiteral("serverName"), QStringLiteral("other")}}}}};
        writeBytes(path(QStringLiteral(".claude/settings.json")), QJsonDocument(settings).toJson());
    }

    const QString kUsersBuild = QStringLiteral("/home/me/src/quellix/bin/quellix");
};

TEST_F(AgentRemovalTest, ClaudeCodeLosesEveryServiceEntryAndKeepsTheUsersOwn)
{
    setRollout(true);
    seedClaudeCode();
    const auto removed = test::awaitTask(AgentRemoval::uninstallClaudeCode());
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed.value);

    const QJsonObject config = readObject(path(QStringLiteral(".claude.json")));
    EXPECT_EQ(config[u"numStartups"].toInt(), 7);
    // The first listed name found ("Quellix") and the entry running the app's tool go; the
    // user's development entry stays, with a line that says why.
    EXPECT_EQ(config[u"mcpServers"].toObject().keys(), (QStringList{QStringLiteral("github"), QStringLiteral("quellix-dev")}));
    EXPECT_EQ(config[u"mcpServers"].toObject()[u"quellix-dev"].toObject(), entry(kUsersBuild));
    EXPECT_TRUE(recorders().lines(QStringLiteral("reset")).contains(
        QStringLiteral("Kept quellix-dev in Claude Code MCP config: it does not run the Quellix tool")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".claude/skills/quellix"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".claude/skills/zuvra"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral(".claude/skills/mine/SKILL.md"))));
    const QJsonObject settings = readObject(path(QStringLiteral(".claude/settings.json")));
    EXPECT_EQ(settings[u"permissions"].toObject()[u"allow"].toArray(), QJsonArray{QStringLiteral("Bash(ls)")});
    EXPECT_EQ(settings[u"deniedMcpServers"].toArray().size(), 1);
    // The plugin goes through the tool, for this agent only.
    const QList<test::StandinCall> runs = m_scenario.calls(QStringLiteral("integrations-json"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].args.contains(QStringLiteral("uninstall")));
    EXPECT_TRUE(runs[0].args.contains(QStringLiteral("claude_code")));
    EXPECT_TRUE(recorders().lines(QStringLiteral("reset")).contains(QStringLiteral("Claude Code integration uninstalled")));

    IntegrationState state;
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_FALSE(state.isClaudeCodeInstalled());
}

TEST_F(AgentRemovalTest, AnUnparseableConfigurationIsLeftAsItIsAndTheRemovalReportsIt)
{
    const QByteArray broken = R"({"mcpServers": {"quellix": )";
    writeBytes(path(QStringLiteral(".cursor/mcp.json")), broken);
    const auto failed = test::awaitTask(AgentRemoval::uninstallCursor());
    ASSERT_TRUE(failed.ok());
    EXPECT_FALSE(*failed.value);
    EXPECT_EQ(readBytes(path(QStringLiteral(".cursor/mcp.json"))), broken);
    EXPECT_FALSE(recorders().lines(QStringLiteral("reset"), BreadcrumbLevel::error).isEmpty());

    writeBytes(path(QStringLiteral(".cursor/mcp.json")), R"({"mcpServers": {"quellix-dev": {}, "other": {}}})");
    const auto removed = test::awaitTask(AgentRemoval::uninstallCursor());
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed.value);
    EXPECT_EQ(readObject(path(QStringLiteral(".cursor/mcp.json")))[u"mcpServers"].toObject().keys(),
              QStringList{QStringLiteral("other")});
}

TEST_F(AgentRemovalTest, CodexLosesItsBlockAndSkillWithABackupOfTheOldText)
{
    const QByteArray old = "model = \"o3\"\n\n[mcp_servers.quellix]\ncommand = \"/x\"\nargs = [\"mcp\"]\n\n"
                           "# the GitHub server\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n";
    writeBytes(path(QStringLiteral(".codex/config.toml")), old);
    writeBytes(path(QStringLiteral(".codex/skills/quellix/SKILL.md")), "skill");
    ASSERT_TRUE(test::awaitTask(AgentRemoval::uninstallCodex()).ok());
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml"))),
              // The table goes with the blank line that ended it; the comment that belongs to the
              // next table stays where it was.
              "model = \"o3\"\n\n# the GitHub server\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n");
    EXPECT_EQ(readBytes(path(QStringLiteral(".codex/config.toml.quellix.bak"))), old);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".codex/skills/quellix"))));
    IntegrationState state;
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_FALSE(state.isCodexInstalled());
}

// The app's tool as an entry may name it: the path in the tool's folder, where its link
// points, the tool beside the app; paths compare once cleaned, and nothing else counts.
TEST_F(AgentRemovalTest, TheAppsToolIsKnownByItsPathsOnly)
{
    writeBytes(path(QStringLiteral("opt/quellix-desktop/lib/quellix")), "#!/bin/sh\n");
    QDir().mkpath(path(QStringLiteral(".quellix")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("opt/quellix-desktop/lib/quellix")), toolPath()));
    const OwnServers::Tool tool = AgentRemoval::ourTool(QStringLiteral("/usr/lib/quellix-desktop/quellix"));
    const struct {
        QString command;
        bool ours;
    } cases[] = {
        {toolPath(), true},
        {home() + QStringLiteral("/.quellix//quellix"), true},
        {home() + QStringLiteral("/.quellix/../.quellix/quellix"), true},
        {path(QStringLiteral("opt/quellix-desktop/lib/quellix")), true},
        {QStringLiteral("/usr/lib/quellix-desktop/quellix"), true},
        {QStringLiteral("quellix"), false},
        {QStringLiteral("~/.quellix/quellix"), false},
        {QStringLiteral("/home/me/src/quellix/bin/quellix"), false},
        {toolPath() + QStringLiteral("-dev"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tool.runs(c.command), c.ours) << c.command.toStdString();
}

// The removals read and write on the agent-file worker: with an agent's file a pipe nobody
// writes to yet, the main thread keeps turning while the removal waits; once fed, the
// removal ends and its entry is gone.
TEST_F(AgentRemovalTest, NoRemovalReadsAFileOnTheMainThread)
{
    const struct {
        const char *name;
        const char *file;
        QByteArray seeded;
        QCoro::Task<bool> (*uninstall)();
        QByteArray kept;
    } cases[] = {
        {"Claude Code", ".claude.json", R"({"mcpServers":{"quellix":{"command":"/old"}},"n":1.0})",
         &AgentRemoval::uninstallClaudeCode, "\"n\": 1.0"},
        {"Cursor", ".cursor/mcp.json", R"({"mcpServers":{"zuvra":{"command":"/old"}},"n":-0})",
         &AgentRemoval::uninstallCursor, "\"n\": -0"},
        {"Codex", ".codex/config.toml", "n = 1.0\n\n[mcp_servers.Quellix]\ncommand = \"/old\"\n",
         &AgentRemoval::uninstallCodex, "n = 1.0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.file));
        bool onMainThread = false;
        const auto removed = test::awaitOverAPipe<bool>(file, c.seeded, c.uninstall, &onMainThread);
        EXPECT_FALSE(onMainThread) << "the removal read the file on the main thread";
        ASSERT_TRUE(removed.ok());
        EXPECT_TRUE(*removed.value);
        const QByteArray now = readBytes(file);
        EXPECT_TRUE(now.contains(c.kept)) << now.constData();
        EXPECT_FALSE(now.contains("/old")) << now.constData();
    }
}

} // namespace
} // namespace quellix
