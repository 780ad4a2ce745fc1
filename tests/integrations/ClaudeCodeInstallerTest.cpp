/*
 * Runs the Claude Code install and update coroutines to completion and checks the traces they
 * leave: files under the fixture's home folder, recorded events, log lines, tool calls and
 * dialogs. Tests choose a path with `setRollout`, make external runs fail or wait through
 * `setSwitches` or `m_scenario`, then await the task. Rollout off goes through the "skill" run,
 * writes SKILL.md and allows two permissions; rollout on goes through "integrations-json" and
 * allows only the tool pattern. Recorders, dialogs and call lists add up within a test, so a later
 * count includes earlier runs unless they are cleared.
 */
#include "integrations/ClaudeCodeInstaller.h"
#include "integrations/ClaudeCodeSkillInstaller.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "integrations/ClaudeSettingsHelper.h"
#include "support/AwaitTask.h"

#include <QJsonArray>

namespace quellix {
namespace {

using test::IntegrationsTest;

class ClaudeCodeInstallerTest : public IntegrationsTest {
protected:
    QString config() const { return path(QStringLiteral(".claude.json")); }
    QString settings() const { return path(QStringLiteral(".claude/settings.json")); }
    QString skillFile() const { return path(QStringLiteral(".claude/skills/quellix/SKILL.md")); }
    // Qt turns an undefined value into an empty object or array, so a missing "permissions" or
    // "allow" member gives an empty list. An empty result therefore doesn't tell a missing member
    // from an empty one.
    QStringList allow() const
    {
        QStringList out;
        const QJsonArray array =
            readObject(settings()).value(QStringLiteral("permissions")).toObject().value(QStringLiteral("allow")).toArray();
        for (const QJsonValue &v : array)
            out.append(v.toString());
        return out;
    }
    // Separates two kinds of failure. A task that ends in an error fails the expectation here,
    // while an `InstallOutcome::failed` is a normal value handed to the caller. If no value
    // arrives, `cancelled` is returned, which no test here expects, so the caller's comparison
    // fails as well.
    InstallOutcome install(bool silent = true)
    {
        const auto outcome = test::awaitTask(ClaudeCodeSkillInstaller::installClaudeCodeSkill(silent));
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(InstallOutcome::cancelled);
    }
};

TEST_F(ClaudeCodeInstallerTest, RolloutOffWritesSkillEntryAndBothPermissions)
{
    setRollout(false);
    ASSERT_EQ(install(), InstallOutcome::installed);

    EXPECT_TRUE(readObject(config()).value(QStringLiteral("mcpServers")).toObject().contains(QStringLiteral("quellix")));
    // List equality includes the order: the tool pattern comes first, then the skill pattern.
    EXPECT_EQ(allow(), (QStringList{QStringLiteral("mcp__quellix__*"), QStringLiteral("Skill(quellix)")}));
    const QByteArray skill = readBytes(skillFile());
    EXPECT_FALSE(skill.isEmpty());
    EXPECT_EQ(skill, standinSkillText());
    EXPECT_EQ(recorders().events(QStringLiteral("skill.installed")).size(), 1);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    // With the rollout off this tool run must not be started at all; with it on, the concurrency
    // test below counts one call per run.
    EXPECT_TRUE(m_scenario.calls(QStringLiteral("integrations-json")).isEmpty());
}

TEST_F(ClaudeCodeInstallerTest, OutcomesWithTheRolloutOnAndOff)
{
    const struct {
        const char *name;
        bool rollout;
        // An empty object means that no failure is asked for, and it also ends the failure set up
        // by the row before.
        QJsonObject switches;
        QByteArray claudeJson;     // empty: no file
        InstallOutcome expected;
        int skillEvents;
        // Tells whether ".claude.json" is written. It is independent of the outcome: "off, skill
        // failed" ends as failed with the MCP entry in place, while "off, invalid .claude.json"
        // also fails but has written the skill and counted one event.
        bool configTouched;
        bool skillWritten;
        const char *infoLine;
    } cases[] = {
        {"on, kept", true, {}, {}, InstallOutcome::installed, 1, true, false, nullptr},
        {"on, kept, invalid .claude.json", true, {}, "{oops", InstallOutcome::failed, 1, false, false, nullptr},
        {"on, cli too old", true, {{"integrations-json", QJsonObject{{"claude_code", "cli_too_old"}}}}, {},
         InstallOutcome::cliTooOld, 0, false, false, nullptr},
        {"on, plugin failed", true, {{"integrations-json", "failed"}}, {}, InstallOutcome::failed, 0, false, false, nullptr},
        {"on, tool error", true, {{"integrations-json", "error"}}, {}, InstallOutcome::failed, 0, false, false, nullptr},
        {"off, session expired", false, {{"skill", "auth_expired"}}, {}, InstallOutcome::failed, 0, true, false,
         "Skill not written: session expired, re-auth triggered"},
        {"off, skill failed", false, {{"skill", "failed"}}, {}, InstallOutcome::failed, 0, true, false, nullptr},
        {"off, invalid .claude.json", false, {}, "{oops", InstallOutcome::failed, 1, false, true, nullptr},
    };
    for (const auto &c : cases) {
        // The rows share one home folder and one recorder. A settings or skill file left by the
        // previous row would satisfy or break the existence checks, and old events would be added
        // to `skillEvents`.
        QDir(path(QStringLiteral(".claude"))).removeRecursively();
        QFile::remove(config());
        recorders().clear();
        setRollout(c.rollout);
        setSwitches(c.switches);
        if (!c.claudeJson.isEmpty())
            writeBytes(config(), c.claudeJson);

        EXPECT_EQ(install(), c.expected) << c.name;

        EXPECT_EQ(recorders().events(QStringLiteral("skill.installed")).size(), c.skillEvents) << c.name;
        // A row that starts without the file can only be judged by its existence. A row that
        // starts with broken JSON must get back exactly the same bytes, "{oops", because a file
        // that can't be parsed may hold the user's other settings.
        if (c.claudeJson.isEmpty())
            EXPECT_EQ(QFileInfo::exists(config()), c.configTouched) << c.name;
        else
            EXPECT_EQ(readBytes(config()), c.claudeJson) << c.name;
        // No permission may be granted when the MCP entry could not be written, so the settings
        // file must be absent too.
        if (!c.configTouched)
            EXPECT_FALSE(QFileInfo::exists(settings())) << c.name;
        EXPECT_EQ(QFileInfo::exists(skillFile()), c.skillWritten) << c.name;
        if (c.infoLine)
            EXPECT_TRUE(recorders().lines(QStringLiteral("skill")).contains(QString::fromUtf8(c.infoLine))) << c.name;
        // Of the current rows only "on, kept" gets here. `Skill(quellix)` must be missing, since
        // that pattern belongs to the path with the rollout off.
        if (c.rollout && c.configTouched)
            EXPECT_EQ(allow(), QStringList{QStringLiteral("mcp__quellix__*")}) << c.name;
    }
}

TEST_F(ClaudeCodeInstallerTest, DialogsOnlyWhenNotSilent)
{
    setRollout(false);
    EXPECT_EQ(install(false), InstallOutcome::installed);
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown.at(0).title, QStringLiteral("Claude Code integration installed"));
    EXPECT_EQ(m_dialogs.shown.at(0).message,
              QStringLiteral("Skill and MCP server configured. Restart Claude Code to use the Quellix tools."));
    EXPECT_TRUE(m_dialogs.shown.at(0).alwaysOnTop);

    // The first install stays in place and its dialog stays in the list, so the failure dialog is
    // the second one, at index 1.
    setSwitches({{QStringLiteral("skill"), QStringLiteral("failed")}});
    EXPECT_EQ(install(false), InstallOutcome::failed);
    ASSERT_EQ(m_dialogs.shown.size(), 2);
    EXPECT_EQ(m_dialogs.shown.at(1).title, QStringLiteral("Installation failed"));
    EXPECT_FALSE(m_dialogs.shown.at(1).message.contains(QStringLiteral("Console.app")));
}

// Two cards start the installation back to back: one run, one outcome for both.
TEST_F(ClaudeCodeInstallerTest, ConcurrentInstallsMakeOneRun)
{
    setRollout(true);
    // The delay keeps the first run pending while the second caller arrives. If the tool answered
    // at once, the first run could be over by then and a second run would be correct.
    m_scenario.set(QStringLiteral("integrations-json"),
                   {.stdoutBytes = R"({"changed":true,"agents":[{"harness":"claude_code","source":"marketplace","outcome":"installed",)"
                                   R"("reason_code":"","reason":"","cli_version":"1","failing_plugin_id":"","changed":true}]})",
                    .delay = std::chrono::milliseconds(300)});
    // The lambdas are coroutines that capture by reference, and their captures live in the lambda
    // objects. `a` and `b` are therefore named locals that outlast their tasks; calling a
    // temporary lambda would leave the resumed coroutine with dangling captures.
    std::optional<InstallOutcome> first, second;
    auto a = [&]() -> QCoro::Task<> {
        QCoro::Task<InstallOutcome> run = ClaudeCodeSkillInstaller::installClaudeCodeSkill(true);
        first = co_await run;
    };
    auto b = [&]() -> QCoro::Task<> {
        QCoro::Task<InstallOutcome> run = ClaudeCodeSkillInstaller::installClaudeCodeSkill(false);
        second = co_await run;
    };
    auto ta = a();
    auto tb = b();
    // The assertion also guards the two dereferences below, which need both optionals to be
    // filled.
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_EQ(*first, InstallOutcome::installed);
    EXPECT_EQ(*second, InstallOutcome::installed);
    EXPECT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).size(), 1);
    EXPECT_EQ(recorders().events(QStringLiteral("skill.installed")).size(), 1);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << "the joining caller's `silent` is ignored";

    // A call after the run has finished starts a fresh run.
    EXPECT_EQ(install(), InstallOutcome::installed);
    // The calls were not cleared: one from the shared run plus one from the fresh run makes 2.
    EXPECT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).size(), 2);
}

// An update must not install anything by itself: without a config file none is created. With an
// entry under the old spelling "Quellix", that entry is replaced by "quellix" with the current
// tool path, and the permissions are written too.
TEST_F(ClaudeCodeInstallerTest, EnsureMCPUpdatedRewritesOnlyExistingEntries)
{
    setRollout(false);
    auto updated = test::awaitTask(ClaudeCodeInstaller::ensureMCPUpdated());
    ASSERT_TRUE(updated.ok());
    EXPECT_FALSE(QFileInfo::exists(config()));

    writeBytes(config(), R"({"mcpServers":{"Quellix":{"command":"/old","args":["mcp"]},"other":{"command":"o"}},"x":1})");
    updated = test::awaitTask(ClaudeCodeInstaller::ensureMCPUpdated());
    ASSERT_TRUE(updated.ok());
    const QJsonObject servers = readObject(config()).value(QStringLiteral("mcpServers")).toObject();
    // `QJsonObject::keys()` is sorted, so this order says nothing about the order in the file.
    EXPECT_EQ(servers.keys(), (QStringList{QStringLiteral("other"), QStringLiteral("quellix")}));
    EXPECT_EQ(servers.value(QStringLiteral("quellix")).toObject().value(QStringLiteral("command")).toString(), toolPath());
    EXPECT_EQ(allow(), (QStringList{QStringLiteral("mcp__quellix__*"), QStringLiteral("Skill(quellix)")}));
}

TEST_F(ClaudeCodeInstallerTest, EnsureSkillUpdated)
{
    setRollout(false);
    // No skill folder: nothing runs, nothing is written.
    auto done = test::awaitTask(ClaudeCodeSkillInstaller::ensureSkillUpdated());
    ASSERT_TRUE(done.ok());
    EXPECT_TRUE(m_scenario.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config()));

    // A skill folder and a failing "skill" run: the MCP entry and permissions are still refreshed.
    QDir().mkpath(path(QStringLiteral(".claude/skills/quellix")));
    setSwitches({{QStringLiteral("skill"), QStringLiteral("failed")}});
    done = test::awaitTask(ClaudeCodeSkillInstaller::ensureSkillUpdated());
    ASSERT_TRUE(done.ok());
    // The folder alone marks the skill as installed. A failed run leaves it without SKILL.md, yet
    // the task still ends without an error.
    EXPECT_FALSE(QFileInfo::exists(skillFile()));
    EXPECT_TRUE(readObject(config()).value(QStringLiteral("mcpServers")).toObject().contains(QStringLiteral("quellix")));
    EXPECT_FALSE(allow().isEmpty());

    // A working run rewrites the skill.
    writeBytes(skillFile(), "old text");
    setSwitches({});
    done = test::awaitTask(ClaudeCodeSkillInstaller::ensureSkillUpdated());
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(readBytes(skillFile()), standinSkillText());
    EXPECT_TRUE(recorders().lines(QStringLiteral("skill")).contains(QStringLiteral("Skill updated")));
}

TEST_F(ClaudeCodeInstallerTest, UITestModeFailsWithoutTouchingAnything)
{
    quellix::testing::setUITestMode(true);
    const InstallOutcome outcome = install();
    auto skill = test::awaitTask(ClaudeCodeSkillInstaller::ensureSkillUpdated());
    // Switched off before the checks, so the mode isn't left on for later tests however they turn
    // out.
    quellix::testing::setUITestMode(false);
    EXPECT_EQ(outcome, InstallOutcome::failed);
    EXPECT_TRUE(m_scenario.calls().isEmpty());
    // `Hidden` is needed because names such as ".claude" start with a dot and would otherwise be
    // skipped. `NoDotAndDotDot` is needed because "." and ".." would make every folder look
    // filled.
    EXPECT_TRUE(QDir(home()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
} // namespace quellix
