/*
 * Runs the Codex installer against real files, then compares bytes, file modes, dialogs, log lines
 * and tool calls with what is expected. The config tests exercise the text edit of config.toml
 * alone, while the outcome table follows a whole install from the folder question to the config,
 * the skill, the event and the pulse. The recorders, scripted dialogs and tool scenario keep state
 * between calls, so repeated steps clear what they compare or count from a remembered size.
 * Coroutine calls go through awaitTask, so their results are in before the checks.
 */
#include "integrations/CodexInstaller.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "support/AwaitTask.h"
#include "support/TestFiles.h"

#include <sys/stat.h>

namespace quellix {
namespace {

using test::IntegrationsTest;

using test::modeOf;

// A config.toml as users keep it: comments, several tables, other servers with secrets, an
// old block under the legacy name and one whose header quotes the current name.
const QByteArray kUserConfig = "# Codex settings\nmodel = \"o3\"   # fast enough\n\n"
                               "[mcp_servers.Quellix]\ncommand = \"/old/quellix\"\nargs = [\"mcp\"]\n\n"
                               "# the GitHub server\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n"
                               "env = { GITHUB_TOKEN = \"ghp_secret\" }\n\n"
                               "  [profiles.work]\n  model = \"o4\"\n\n"
                               "[mcp_servers.\"quellix\"]\ncommand = \"/older/quellix\"\nargs = [\"mcp\"]\n";

class CodexInstallerTest : public IntegrationsTest {
protected:
    QString config() const { return path(QStringLiteral(".codex/config.toml")); }
    QString backup() const { return path(QStringLiteral(".codex/config.toml.quellix.bak")); }
    QString skillFile() const { return path(QStringLiteral(".codex/skills/quellix/SKILL.md")); }
    // The exact text an install must leave, compared byte for byte. The tool path goes in without
    // TOML escaping, so this holds for paths that contain no quote or backslash.
    QByteArray block() const
    {
        return "[mcp_servers.quellix]\ncommand = \"" + toolPath().toUtf8() + "\"\nargs = [\"mcp\"]\n";
    }
    // A task that ends in an error is reported here but does not stop the test. It then counts as
    // cancelled, an outcome no Codex case expects, so the caller's comparison fails as well.
    InstallOutcome install(bool silent)
    {
        const auto outcome = test::awaitTask(CodexInstaller::installCodex(silent));
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(InstallOutcome::cancelled);
    }
};

TEST_F(CodexInstallerTest, NoConfigCreatesJustTheBlock)
{
    QDir().mkpath(path(QStringLiteral(".codex")));
    EXPECT_FALSE(CodexInstaller::hasServer());
    ASSERT_TRUE(CodexInstaller::installMCPConfig());
    EXPECT_EQ(readBytes(config()), block());
    // There was no earlier text to save, so a backup here would mean the installer copied an empty
    // or missing file.
    EXPECT_FALSE(QFileInfo::exists(backup()));
    EXPECT_TRUE(CodexInstaller::hasServer());
}

TEST_F(CodexInstallerTest, UserTextSurvivesAndTheBackupIsAsPrivateAsTheConfig)
{
    writeBytes(config(), kUserConfig);
    // The mode is set explicitly because the umask decides what a newly written file gets. The
    // stale backup below starts at the wider 0644, so overwriting its contents without narrowing
    // its mode would expose the token to other users.
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0600), 0);
    writeBytes(backup(), "an older backup");
    ASSERT_EQ(::chmod(QFile::encodeName(backup()).constData(), 0644), 0);
    ASSERT_TRUE(CodexInstaller::hasServer());

    ASSERT_TRUE(CodexInstaller::installMCPConfig());

    // Both old blocks are gone, whether the name was bare or quoted, and one new block stands at
    // the end. Comments, indentation and the other tables keep their bytes. The text before the
    // block already ends in a blank line, so no second one is added.
    const QByteArray expected = "# Codex settings\nmodel = \"o3\"   # fast enough\n\n"
                                "# the GitHub server\n[mcp_servers.github]\ncommand = \"gh-mcp\"\n"
                                "env = { GITHUB_TOKEN = \"ghp_secret\" }\n\n"
                                "  [profiles.work]\n  model = \"o4\"\n\n"
                                + block();
    EXPECT_EQ(readBytes(config()), expected);
    EXPECT_EQ(readBytes(backup()), kUserConfig);
    EXPECT_EQ(modeOf(config()), 0600u);
    EXPECT_EQ(modeOf(backup()), 0600u);

    // Again: the same text, nothing written, the backup keeps the text from before the change.
    recorders().clear();
    // A second backup taken now would hold the installed text and lose the user's original. The
    // success line is still logged although the text is unchanged, which is why the recorders were
    // cleared first.
    ASSERT_TRUE(CodexInstaller::installMCPConfig());
    EXPECT_EQ(readBytes(config()), expected);
    EXPECT_EQ(readBytes(backup()), kUserConfig);
    EXPECT_TRUE(recorders().lines(QStringLiteral("codex")).contains(QStringLiteral("Codex MCP config installed as 'quellix'")));
}

TEST_F(CodexInstallerTest, NewBackupGetsTheConfigsMode)
{
    writeBytes(config(), "model = \"o3\"\n");
    // 0640 differs from the 0600 of the previous test, so an installer that used one fixed mode
    // would fail one of the two.
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0640), 0);
    ASSERT_TRUE(CodexInstaller::installMCPConfig());
    EXPECT_EQ(modeOf(backup()), 0640u);
    EXPECT_EQ(modeOf(config()), 0640u);
}

TEST_F(CodexInstallerTest, SymlinkedConfigStaysALink)
{
    writeBytes(path(QStringLiteral("dotfiles/codex.toml")), "model = \"o3\"\n");
    QDir().mkpath(path(QStringLiteral(".codex")));
    // Replacing the config by renaming a new file over it would turn the link into a regular file
    // and leave the dotfiles copy stale. The edit must therefore reach the link's target.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("dotfiles/codex.toml")), config()));
    ASSERT_TRUE(CodexInstaller::installMCPConfig());
    EXPECT_TRUE(QFileInfo(config()).isSymLink());
    // The original text ends without a blank line, so the installer puts one between it and the
    // block.
    EXPECT_EQ(readBytes(path(QStringLiteral("dotfiles/codex.toml"))), "model = \"o3\"\n\n" + block());
}

// Files the installer must leave byte for byte.
TEST_F(CodexInstallerTest, UnusableConfigIsLeftAlone)
{
    // Each row fails at a later stage: bytes that cannot be decoded, text that decodes but has a
    // key without a value, and valid TOML whose servers have no table header of their own to
    // replace. The error line shows which stage refused.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *errorLine;
    } cases[] = {
        {"not UTF-8", "model = \"\xff\xfe\"\n[mcp_servers.quellix]\n", "Could not read existing config.toml, leaving it alone"},
        {"not TOML, with a header of ours", "model = \"o3\"\n[mcp_servers.quellix]\ncommand = \n",
         "Could not parse existing config.toml, leaving it alone"},
        {"servers written as one inline table",
         "mcp_servers = { quellix = { command = \"/old\", args = [\"mcp\"] }, other = { command = \"o\" } }\n",
         "Could not edit config.toml safely, leaving it alone"},
    };
    for (const auto &c : cases) {
        recorders().clear();
        // Without this, a backup left by one failing row would make the rows after it fail too.
        QFile::remove(backup());
        writeBytes(config(), c.bytes);
        EXPECT_FALSE(CodexInstaller::installMCPConfig()) << c.name;
        EXPECT_EQ(readBytes(config()), c.bytes) << c.name;
        EXPECT_FALSE(QFileInfo::exists(backup())) << c.name;
        EXPECT_TRUE(recorders().lines(QStringLiteral("codex"), BreadcrumbLevel::error).contains(QString::fromUtf8(c.errorLine)))
            << c.name;
    }
}

TEST_F(CodexInstallerTest, EnsureMCPUpdatedOnlyRewritesAnExistingBlock)
{
    // A config without a server of ours must stay as it is: this call updates an integration and
    // does not install one.
    writeBytes(config(), "model = \"o3\"\n");
    ASSERT_TRUE(test::awaitTask(CodexInstaller::ensureMCPUpdated()).ok());
    EXPECT_EQ(readBytes(config()), "model = \"o3\"\n");

    // Quoted key parts and the name zuvra still count as our block. The result equals block()
    // alone, so the old header is replaced and not kept beside the new one.
    writeBytes(config(), "[\"mcp_servers\".\"zuvra\"]\ncommand = \"/old\"\n");
    ASSERT_TRUE(test::awaitTask(CodexInstaller::ensureMCPUpdated()).ok());
    EXPECT_EQ(readBytes(config()), block());
}

TEST_F(CodexInstallerTest, InstallOutcomes)
{
    // The rollout flag picks the route: off writes the config and the skill file, on asks the tool
    // for the plugin and writes no skill. In answers, 0 creates the folder and 1 cancels, which
    // here gives failed and not cancelled. An expired session fails the install after the config
    // is already written, so that row expects a config but no skill.
    const struct {
        const char *name;
        bool rollout;
        bool codexFolder;
        bool silent;
        QList<int> answers;          // the folder question's buttons
        QJsonObject switches;
        InstallOutcome expected;
        bool configWritten;
        bool skillWritten;
        QStringList dialogTitles;
    } cases[] = {
        {"off", false, true, true, {}, {}, InstallOutcome::installed, true, true, {}},
        {"off, shown", false, true, false, {}, {}, InstallOutcome::installed, true, true, {"Codex integration installed"}},
        {"silent without .codex", false, false, true, {}, {}, InstallOutcome::unavailable, false, false, {}},
        {"asked, cancel", false, false, false, {1}, {}, InstallOutcome::failed, false, false, {"Codex settings not found"}},
        {"asked, create", false, false, false, {0}, {}, InstallOutcome::installed, true, true,
         {"Codex settings not found", "Codex integration installed"}},
        {"off, session expired", false, true, true, {}, {{"skill", "auth_expired"}}, InstallOutcome::failed, true, false, {}},
        {"on, kept", true, true, true, {}, {}, InstallOutcome::installed, true, false, {}},
        {"on, cli too old", true, true, false, {}, {{"integrations-json", QJsonObject{{"codex", "cli_too_old"}}}},
         InstallOutcome::cliTooOld, false, false, {"Installation failed"}},
        {"on, failed", true, true, true, {}, {{"integrations-json", "failed"}}, InstallOutcome::failed, false, false, {}},
    };
    for (const auto &c : cases) {
        // Rows share one home folder, so a config or skill from the previous row would satisfy the
        // existence checks of this one.
        QDir(path(QStringLiteral(".codex"))).removeRecursively();
        if (c.codexFolder)
            QDir().mkpath(path(QStringLiteral(".codex")));
        recorders().clear();
        m_dialogs.shown.clear();
        m_dialogs.answers = c.answers;
        setRollout(c.rollout);
        setSwitches(c.switches);
        // The scenario's calls pile up over the whole table, so a new pulse shows only as growth
        // beyond this count.
        const int pulsesBefore = m_scenario.calls(QStringLiteral("pulse")).size();

        EXPECT_EQ(install(c.silent), c.expected) << c.name;

        EXPECT_EQ(QFileInfo::exists(config()), c.configWritten) << c.name;
        EXPECT_EQ(QFileInfo::exists(skillFile()), c.skillWritten) << c.name;
        if (c.skillWritten)
            EXPECT_EQ(readBytes(skillFile()), standinSkillText()) << c.name;
        QStringList titles;
        for (const platform::AlertRequest &alert : m_dialogs.shown)
            titles.append(alert.title);
        EXPECT_EQ(titles, c.dialogTitles) << c.name;
        const bool installed = c.expected == InstallOutcome::installed;
        EXPECT_EQ(recorders().events(QStringLiteral("codex.installed")).size(), installed ? 1 : 0) << c.name;
        if (installed) {
            // The pulse may reach the tool after the install has returned, hence the wait. It must
            // pass before last() is read, or that could be an earlier row's pulse.
            ASSERT_TRUE(test::waitUntil([&] { return m_scenario.calls(QStringLiteral("pulse")).size() > pulsesBefore; }))
                << c.name;
            EXPECT_EQ(m_scenario.calls(QStringLiteral("pulse")).last().args,
                      (QStringList{"pulse", "integration_installed", "--meta", "integration=codex"}));
        }
        // A silent install that finds no folder must not create one on its way out.
        if (c.expected == InstallOutcome::unavailable)
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".codex")))) << c.name;
    }
    // Only the "on" cases asked the tool for the plugin, each for Codex alone.
    for (const test::StandinCall &call : m_scenario.calls(QStringLiteral("integrations-json")))
        EXPECT_EQ(call.args, (QStringList{"integrations-json", "install", "--channel", "public", "--harness", "codex"}));
    // Three rows have the rollout on, and the list covers the whole loop, so a call from a row
    // with it off would make this four.
    EXPECT_EQ(m_scenario.calls(QStringLiteral("integrations-json")).size(), 3);
}

TEST_F(CodexInstallerTest, EnsureSkillUpdatedRefreshesTheBlockEvenWhenTheSkillFails)
{
    // With no skill folder there is nothing to refresh, and the config must not appear as a side
    // effect.
    auto done = test::awaitTask(CodexInstaller::ensureSkillUpdated());
    ASSERT_TRUE(done.ok());
    EXPECT_FALSE(QFileInfo::exists(config()));

    // The folder alone, without a SKILL.md, is enough to count as installed. The config is then
    // created from nothing even though the skill step fails, and the task still ends without an
    // error.
    QDir().mkpath(path(QStringLiteral(".codex/skills/quellix")));
    setSwitches({{QStringLiteral("skill"), QStringLiteral("failed")}});
    done = test::awaitTask(CodexInstaller::ensureSkillUpdated());
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(readBytes(config()), block());
    EXPECT_FALSE(QFileInfo::exists(skillFile()));
    EXPECT_TRUE(recorders().lines(QStringLiteral("codex"), BreadcrumbLevel::error).contains(QStringLiteral("Failed to write Codex skill")));
}

TEST_F(CodexInstallerTest, UITestMode)
{
    // The folder exists, so the failure below cannot come from a missing one.
    QDir().mkpath(path(QStringLiteral(".codex")));
    quellix::testing::setUITestMode(true);
    const InstallOutcome outcome = install(true);
    const bool mcp = CodexInstaller::installMCPConfig();
    // The mode stays on until it is set back, so it is switched off before the results are
    // checked.
    quellix::testing::setUITestMode(false);
    EXPECT_EQ(outcome, InstallOutcome::failed);
    EXPECT_FALSE(mcp);
    // Hidden entries are listed explicitly because isEmpty skips them by default, and a dot file
    // left behind would go unnoticed.
    EXPECT_TRUE(QDir(path(QStringLiteral(".codex"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
} // namespace quellix
