// Taking one agent's integration away: exactly the service's entries, skills, permissions and
// block go, every other thing of the user's stays, and unreadable files are left alone.

#include "integrations/AgentRemoval.h"

#include "IntegrationsTestSupport.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "integrations/IntegrationState.h"
#include "support/AwaitTask.h"
#include "support/RefreshAndWait.h"

#include <QJsonArray>

namespace quellix {
namespace {

class AgentRemovalTest : public test::IntegrationsTest {
protected:
    void seedClaudeCode()
    {
        writeBytes(path(QStringLiteral(".claude.json")),
                   R"({"numStartups": 7, "mcpServers": {"quellix": {"command": "/x"}, "Quellix": {"command": "/old"},
                      "github": {"command": "gh-mcp"}}})");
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
};

TEST_F(AgentRemovalTest, ClaudeCodeLosesEveryServiceEntryAndKeepsTheUsersOwn)
{
    setRollout(true);
    seedClaudeCode();
    ASSERT_TRUE(test::awaitTask(AgentRemoval::uninstallClaudeCode()).ok());

    const QJsonObject config = readObject(path(QStringLiteral(".claude.json")));
    EXPECT_EQ(config[u"numStartups"].toInt(), 7);
    EXPECT_EQ(config[u"mcpServers"].toObject().keys(), QStringList{QStringLiteral("github")});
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

TEST_F(AgentRemovalTest, AnUnparseableConfigurationIsLeftAsItIs)
{
    const QByteArray broken = R"({"mcpServers": {"quellix": )";
    writeBytes(path(QStringLiteral(".cursor/mcp.json")), broken);
    AgentRemoval::uninstallCursor();
    EXPECT_EQ(readBytes(path(QStringLiteral(".cursor/mcp.json"))), broken);
    EXPECT_FALSE(recorders().lines(QStringLiteral("reset"), BreadcrumbLevel::error).isEmpty());

    writeBytes(path(QStringLiteral(".cursor/mcp.json")), R"({"mcpServers": {"quellix-dev": {}, "other": {}}})");
    AgentRemoval::uninstallCursor();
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

} // namespace
} // namespace quellix
