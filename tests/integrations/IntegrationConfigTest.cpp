#include "integrations/IntegrationConfig.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QTest>

namespace quellix {
namespace {

using test::IntegrationsTest;
using Harness = IntegrationConfig::Harness;
using Action = IntegrationConfig::Action;
using Trigger = IntegrationConfig::Trigger;
using PluginInstall = IntegrationConfig::PluginInstall;
using Channel = IntegrationConfig::Channel;

class IntegrationConfigTest : public IntegrationsTest {};

// The plugin is on when the signed-in user equals the stored rollout id or the stored staff id.
// The channel is internal only for a matching staff id without PublicReleasesOnly: u1 with staff
// id u1 gets internal, and with that setting on gets public but stays enabled. An id stored for
// somebody else counts as no id, so u2 with a rollout for u1 stays off.
TEST_F(IntegrationConfigTest, EnabledAndChannelFollowTheStoredUserAndTheBuild)
{
    const struct {
        const char *name;
        // An empty optional means that nobody is signed in; for the two ids below it means that
        // the key is absent.
        std::optional<QString> signedIn;
        std::optional<QString> rolloutUser;
        std::optional<QString> staffUser;
        bool publicReleasesOnly;
        bool enabled;
        Channel channel;
    } cases[] = {
        {"nobody signed in", std::nullopt, QStringLiteral("u1"), std::nullopt, false, false, Channel::public_},
        {"rollout for this user", QStringLiteral("u1"), QStringLiteral("u1"), std::nullopt, false, true, Channel::public_},
        {"rollout for another user", QStringLiteral("u2"), QStringLiteral("u1"), std::nullopt, false, false, Channel::public_},
        {"no rollout", QStringLiteral("u1"), std::nullopt, std::nullopt, false, false, Channel::public_},
        {"internal build, pre-releases", QStringLiteral("u1"), std::nullopt, QStringLiteral("u1"), false, true, Channel::internal},
        {"internal build, public releases", QStringLiteral("u1"), QStringLiteral("u9"), QStringLiteral("u1"), true, true,
         Channel::public_},
        {"staff id of another user", QStringLiteral("u1"), std::nullopt, QStringLiteral("u2"), false, false, Channel::public_},
    };
    for (const auto &c : cases) {
        // The rows share one fixture, so each row has to set or undo the sign-in and all three
        // settings. Otherwise it would see values from the row before.
        if (c.signedIn)
            signIn(*c.signedIn);
        else
            m_identity.source().setProfile(std::nullopt);
        // Removes the key for an empty optional, because such a row is about a missing key, not an
        // empty string.
        const auto store = [](const char *key, const std::optional<QString> &value) {
            if (value)
                Settings::write(QString::fromLatin1(key), *value);
            else
                Settings::remove(QString::fromLatin1(key));
        };
        store("PublicPluginUserID", c.rolloutUser);
        store("InternalBuildStaffUserID", c.staffUser);
        Settings::write(QStringLiteral("PublicReleasesOnly"), c.publicReleasesOnly);
        // Both answers must follow the settings as they are now; nothing is reloaded between rows.
        EXPECT_EQ(IntegrationConfig::enabled(), c.enabled) << c.name;
        EXPECT_EQ(IntegrationConfig::channel(), c.channel) << c.name;
    }
    EXPECT_EQ(IntegrationConfig::pluginName(Channel::public_), QStringLiteral("quellix"));
    EXPECT_EQ(IntegrationConfig::pluginName(Channel::internal), QStringLiteral("quellix-prerelease"));
}

// Arguments go to the tool in order; every reported agent becomes one "plugin.synced".
TEST_F(IntegrationConfigTest, ApplyRunsTheToolAndSendsOneEventPerAgent)
{
    setRollout(true);
    // An object gives each agent its own answer. Codex being too old does not fail the run: apply
    // still yields true, and the trouble shows in the event for that agent.
    setSwitches({{QStringLiteral("integrations-json"),
                  QJsonObject{{QStringLiteral("claude_code"), QStringLiteral("kept")},
                              {QStringLiteral("codex"), QStringLiteral("cli_too_old")}}}});

    const auto outcome = test::awaitTask(IntegrationConfig::apply(Action::reconcile, std::nullopt, Trigger::launch));
    ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    EXPECT_TRUE(*outcome.value);

    const QList<test::StandinCall> calls = m_scenario.calls(QStringLiteral("integrations-json"));
    // Stops the test on a wrong count, since first() must not be called on an empty list.
    ASSERT_EQ(calls.size(), 1);
    // No agent was named, so no --harness argument is passed and the tool reports on both.
    EXPECT_EQ(calls.first().args, (QStringList{"integrations-json", "reconcile", "--channel", "public"}));

    const QList<test::TrackedEvent> events = recorders().events(QStringLiteral("plugin.synced"));
    // The events are read by position below, Claude Code first and Codex second, so the count has
    // to be right before at() is used.
    ASSERT_EQ(events.size(), 2);
    const QVariantMap claude = events.at(0).properties;
    EXPECT_EQ(claude.value("harness"), "claude_code");
    EXPECT_EQ(claude.value("action"), "reconcile");
    EXPECT_EQ(claude.value("trigger"), "launch");
    EXPECT_EQ(claude.value("channel"), "public");
    EXPECT_EQ(claude.value("source"), "marketplace");
    EXPECT_EQ(claude.value("changed"), true);
    EXPECT_EQ(claude.value("cli_version"), "0.9.0-standin");
    const QVariantMap codex = events.at(1).properties;
    EXPECT_EQ(codex.value("harness"), "codex");
    EXPECT_EQ(codex.value("reason_code"), "cli_too_old");
    EXPECT_EQ(codex.value("source"), "none");
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).contains(QStringLiteral("integration: updated")));
}

// A run that fails or does not decode: the error line and one synthesised event per agent in scope.
TEST_F(IntegrationConfigTest, FailedRunsSynthesiseEventsForTheAgentsInScope)
{
    setRollout(true);
    const struct {
        // A plain string steers the whole run, where an object would set the answer of a single
        // agent.
        const char *mode;
        // Without a harness both agents are in scope, so one failed run yields two events; with
        // Harness::codex it yields one.
        std::optional<Harness> harness;
        QStringList harnesses;
    } cases[] = {
        {"failed", std::nullopt, {"claude_code", "codex"}},
        {"no_agents", Harness::codex, {"codex"}},
        {"auth_expired", Harness::claudeCode, {"claude_code"}},
    };
    for (const auto &c : cases) {
        // Events left from the previous row would otherwise end up in this row's list of
        // harnesses.
        recorders().clear();
        setSwitches({{QStringLiteral("integrations-json"), QString::fromLatin1(c.mode)}});
        const auto outcome = test::awaitTask(IntegrationConfig::apply(Action::uninstall, c.harness, Trigger::resetUI));
        // A failed run is an ordinary result: the task completes and yields false instead of
        // ending in an error.
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
        EXPECT_FALSE(*outcome.value) << c.mode;
        EXPECT_TRUE(recorders().lines(QStringLiteral("integrations"), BreadcrumbLevel::error)
                        .contains(QStringLiteral("Failed to uninstall integration")))
            << c.mode;
        const QList<test::TrackedEvent> events = recorders().events(QStringLiteral("plugin.synced"));
        // Collecting the names lets one comparison after the loop check number, order and
        // identity. It also catches a run that sent no event, for which the loop would check
        // nothing.
        QStringList harnesses;
        for (const test::TrackedEvent &event : events) {
            harnesses.append(event.properties.value("harness").toString());
            EXPECT_EQ(event.properties.value("source"), "none") << c.mode;
            EXPECT_EQ(event.properties.value("outcome"), "error") << c.mode;
            // The modes differ, but the event carries the same code and reason for each of them.
            EXPECT_EQ(event.properties.value("reason_code"), "other") << c.mode;
            EXPECT_EQ(event.properties.value("reason"), "integrations-json failed") << c.mode;
            EXPECT_EQ(event.properties.value("cli_version"), "") << c.mode;
            EXPECT_EQ(event.properties.value("changed"), false) << c.mode;
            EXPECT_EQ(event.properties.value("trigger"), "reset_ui") << c.mode;
        }
        EXPECT_EQ(harnesses, c.harnesses) << c.mode;
    }
}

// installPlugin folds the tool's answer into kept, cliTooOld or failed. An agent that kept the
// plugin despite an error still counts as kept, and a tool that is too old has its own result so
// that callers can tell it from other failures. Runs that fail as a whole also come back as
// failed, not as a task error.
TEST_F(IntegrationConfigTest, InstallPluginReadsTheAgentsAnswer)
{
    setRollout(true);
    const struct {
        // Either a string for the whole run or an object with the answer for codex; the same
        // switch takes both forms.
        QJsonValue integrations;
        PluginInstall expected;
    } cases[] = {
        {QStringLiteral("kept"), PluginInstall::kept},
        {QJsonObject{{QStringLiteral("codex"), QStringLiteral("kept_with_error")}}, PluginInstall::kept},
        {QJsonObject{{QStringLiteral("codex"), QStringLiteral("cli_too_old")}}, PluginInstall::cliTooOld},
        {QJsonObject{{QStringLiteral("codex"), QStringLiteral("failed_agent")}}, PluginInstall::failed},
        {QStringLiteral("error"), PluginInstall::failed},     // the tool's own error text
        {QStringLiteral("skipped"), PluginInstall::kept},
        {QStringLiteral("failed"), PluginInstall::failed},
        {QStringLiteral("no_agents"), PluginInstall::failed},
    };
    for (const auto &c : cases) {
        setSwitches({{QStringLiteral("integrations-json"), c.integrations}});
        const auto outcome = test::awaitTask(IntegrationConfig::installPlugin(Harness::codex, Trigger::setupUI));
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
        // QJsonDocument is built from an object or an array, so the value is wrapped under a
        // throwaway key to print it.
        EXPECT_EQ(*outcome.value, c.expected) << QJsonDocument(QJsonObject{{"c", c.integrations}}).toJson().toStdString();
    }
    // The log holds the calls of all rows. The rows differ only in the tool's answer, so the first
    // command line stands for the rest.
    const QList<test::StandinCall> calls = m_scenario.calls(QStringLiteral("integrations-json"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first().args,
              (QStringList{"integrations-json", "install", "--channel", "public", "--harness", "codex"}));
}

// Feeds hand-made agent results straight to pluginInstall(), with no tool run. One agent's trouble
// must not affect another's result: with Claude Code installed and Codex too old, codex gives
// cliTooOld and claudeCode gives kept.
TEST_F(IntegrationConfigTest, PluginInstallLooksOnlyAtTheHarnessEntries)
{
    IntegrationConfig::AgentSync claude{"claude_code", "marketplace", "installed", "", "", "1", "", true};
    IntegrationConfig::AgentSync codexOld{"codex", "none", "error", "cli_too_old", "old", "1", "", false};
    EXPECT_EQ(IntegrationConfig::pluginInstall({claude, codexOld}, Harness::codex), PluginInstall::cliTooOld);
    EXPECT_EQ(IntegrationConfig::pluginInstall({claude, codexOld}, Harness::claudeCode), PluginInstall::kept);
    // An agent missing from the results counts as failed, so silence about it is not taken for
    // success.
    EXPECT_EQ(IntegrationConfig::pluginInstall({codexOld}, Harness::claudeCode), PluginInstall::failed);
}

// No tool is started in either situation, yet the two calls answer differently: apply yields true,
// since having nothing to do is no failure, while installPlugin yields failed, since no plugin was
// installed.
TEST_F(IntegrationConfigTest, DisabledOrUITestModeRunsNothing)
{
    setRollout(false);
    auto applied = test::awaitTask(IntegrationConfig::apply(Action::reconcile, std::nullopt, Trigger::launch));
    EXPECT_TRUE(applied.ok() && *applied.value);
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).contains(QStringLiteral("integration: reconcile not enabled for this build")));
    auto installed = test::awaitTask(IntegrationConfig::installPlugin(Harness::claudeCode, Trigger::setupUI));
    // Compares the optional itself, so a task that ended without a value fails the check instead
    // of being dereferenced.
    EXPECT_EQ(installed.value, PluginInstall::failed);

    setRollout(true);
    // The rollout is on by now, so only the mode can hold the runs back.
    quellix::testing::setUITestMode(true);
    applied = test::awaitTask(IntegrationConfig::apply(Action::reconcile, std::nullopt, Trigger::launch));
    installed = test::awaitTask(IntegrationConfig::installPlugin(Harness::claudeCode, Trigger::setupUI));
    // Switched off before the checks because TearDown does not reset it, and a mode left on would
    // stop tool runs in later tests.
    quellix::testing::setUITestMode(false);
    EXPECT_TRUE(applied.ok() && *applied.value);
    EXPECT_EQ(installed.value, PluginInstall::failed);
    // One look at the call log covers both halves, the disabled build and the UI test mode.
    EXPECT_TRUE(m_scenario.calls(QStringLiteral("integrations-json")).isEmpty());
}

// The rollout decision acts only when it flips `enabled`.
TEST_F(IntegrationConfigTest, SetPublicPluginRolloutActsOnlyOnAFlip)
{
    // Signed in but with no rollout stored, so the plugin starts off and the first call below is a
    // real flip.
    signIn(QStringLiteral("user-1"));
    setSwitches({{QStringLiteral("mcp-proxy-initial"), true}});
    writeBytes(path(QStringLiteral(".claude.json")), R"({"mcpServers":{"quellix":{}}})");
    const QString key = QStringLiteral("PublicPluginUserID");

    // The setting and the log line are there as soon as the call returns; the tool runs it starts
    // have to be waited for.
    IntegrationConfig::setPublicPluginRollout(true);
    EXPECT_EQ(Settings::readString(key), QStringLiteral("user-1"));
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).contains(QStringLiteral("Public plugin rollout enabled by feature access")));
    // The follow-up: block rule with the proxy setting (on), then a reconcile of both agents.
    ASSERT_TRUE(m_scenario.waitForCalls(2));
    // A call can be in the log before its answer has been handled, so the events need their own
    // wait. The block rule comes before the reconcile, so once these events exist the settings
    // file can be read too.
    ASSERT_TRUE(test::waitUntil([&] { return recorders().events(QStringLiteral("plugin.synced")).size() == 2; }));
    EXPECT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).first().args,
              (QStringList{"integrations-json", "reconcile", "--channel", "public"}));
    EXPECT_EQ(recorders().events(QStringLiteral("plugin.synced")).first().properties.value("trigger"), "public_plugin_rollout");
    EXPECT_TRUE(readObject(path(QStringLiteral(".claude/settings.json"))).value(QStringLiteral("deniedMcpServers")).toArray()
                    .contains(ClaudeSettingsHelper::remoteMCPDeny()));

    // The same decision again: nothing logged, nothing run.
    recorders().clear();
    const int callsBefore = m_scenario.calls().size();
    IntegrationConfig::setPublicPluginRollout(true);
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).isEmpty());

    // Internal build: the key changes and is logged, but `enabled` stays on, so nothing follows.
    Settings::write(QStringLiteral("InternalBuildStaffUserID"), QStringLiteral("user-1"));
    IntegrationConfig::setPublicPluginRollout(false);
    EXPECT_FALSE(Settings::readString(key).has_value());
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).contains(QStringLiteral("Public plugin rollout disabled by feature access")));
    // A run that must not happen gives no signal to wait for. The event loop turns for 300 ms so
    // that one started by mistake would reach the call log.
    QTest::qWait(300);
    EXPECT_EQ(m_scenario.calls().size(), callsBefore);

    // Signed out with the flag on: the key goes, the line still says "enabled".
    Settings::remove(QStringLiteral("InternalBuildStaffUserID"));
    Settings::write(key, QStringLiteral("user-1"));
    m_identity.source().setProfile(std::nullopt);
    recorders().clear();
    // With nobody signed in there is no id to store, so even true has to clear the id left by
    // user-1. The log line follows the argument, not what was stored.
    IntegrationConfig::setPublicPluginRollout(true);
    EXPECT_FALSE(Settings::readString(key).has_value());
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations")).contains(QStringLiteral("Public plugin rollout enabled by feature access")));
}

} // namespace
} // namespace quellix
