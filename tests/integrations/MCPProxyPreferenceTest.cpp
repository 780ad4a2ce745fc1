/*
 * Checks reading and storing the proxy setting through the command-line tool, and the deny rule in
 * Claude Code's settings that follows from it. The scenario decides how the tool answers, so
 * failures can be staged; a failed read counts as on, and a failed store leaves the settings file
 * alone.
 */
#include "integrations/MCPProxyPreference.h"

#include "IntegrationsTestSupport.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "support/AwaitTask.h"

#include <QJsonArray>

namespace quellix {
namespace {

using test::IntegrationsTest;

class MCPProxyPreferenceTest : public IntegrationsTest {
protected:
    QString settings() const { return path(QStringLiteral(".claude/settings.json")); }
    // True if the deny list holds our rule; a missing file or list should read as not blocked.
    bool blocked() const
    {
        return readObject(settings()).value(QStringLiteral("deniedMcpServers")).toArray().contains(ClaudeSettingsHelper::remoteMCPDeny());
    }
    // A task that fails gives nullopt, so it can't pass for either "on" or "off" in the
    // comparisons.
    std::optional<bool> read()
    {
        const auto outcome = test::awaitTask(MCPProxyPreference::isEnabled());
        return outcome.ok() ? outcome.value : std::nullopt;
    }
};

TEST_F(MCPProxyPreferenceTest, ReadsTheToolsSettingAndCountsFailuresAsOn)
{
    setSwitches({{QStringLiteral("mcp-proxy-initial"), false}});
    EXPECT_EQ(read(), false);
    setSwitches({{QStringLiteral("mcp-proxy-initial"), true}});
    EXPECT_EQ(read(), true);

    for (const char *mode : {"failed", "auth_expired"}) {
        recorders().clear();
        setSwitches({{QStringLiteral("mcp-proxy-json"), QString::fromLatin1(mode)}});
        EXPECT_EQ(read(), true) << mode;
        EXPECT_TRUE(recorders().lines(QStringLiteral("mcp-proxy"), BreadcrumbLevel::error)
                        .contains(QStringLiteral("Failed to read MCP proxy setting")))
            << mode;
    }
    // Valid JSON, but "enabled" is a string and not a boolean, which also counts as on.
    m_scenario.set(QStringLiteral("mcp-proxy-json"), {.stdoutBytes = R"({"enabled":"no"})"});
    EXPECT_EQ(read(), true);
    // Replaces the runner with one whose tool doesn't exist, so it has to come after the cases
    // that need the scenario's answers.
    GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(home() + QStringLiteral("/no-such-tool")));
    EXPECT_EQ(read(), true);
}

TEST_F(MCPProxyPreferenceTest, SettingItAppliesTheBlockRuleOnlyOnSuccess)
{
    setRollout(false);
    writeBytes(settings(), QJsonDocument(QJsonObject{{QStringLiteral("deniedMcpServers"),
                                                      QJsonArray{ClaudeSettingsHelper::remoteMCPDeny()}}})
                               .toJson());
    // Turning it on fails: the settings stay as they were.
    setSwitches({{QStringLiteral("mcp-proxy-json"), QStringLiteral("failed")}});
    const QByteArray before = readBytes(settings());
    const auto failed = test::awaitTask(MCPProxyPreference::setEnabled(false));
    ASSERT_TRUE(failed.ok());
    // The task itself succeeds; the refused store is reported by its value.
    EXPECT_EQ(failed.value, false);
    EXPECT_EQ(readBytes(settings()), before);
    EXPECT_TRUE(recorders().lines(QStringLiteral("mcp-proxy")).contains(QStringLiteral("Failed to set MCP proxy setting")));

    // Turning it off succeeds: the block goes, even with the rollout off.
    setSwitches({});
    const auto stored = test::awaitTask(MCPProxyPreference::setEnabled(false));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value, true);
    EXPECT_FALSE(blocked());
    EXPECT_EQ(m_scenario.calls(QStringLiteral("mcp-proxy-json")).last().args, (QStringList{"mcp-proxy-json", "false"}));

    // Turning it on with the rollout on and the entry present blocks again; the tool remembers.
    setRollout(true);
    // The rule is only expected with an entry of ours in this file.
    writeBytes(path(QStringLiteral(".claude.json")), R"({"mcpServers":{"quellix":{}}})");
    ASSERT_TRUE(test::awaitTask(MCPProxyPreference::setEnabled(true)).ok());
    EXPECT_TRUE(blocked());
    EXPECT_EQ(read(), true);
}

} // namespace
} // namespace quellix
