// The factory reset against a throw-away home seeded with everything the app and the agents
// write: exactly the app's files, entries and keys go, everything else stays byte for byte; the
// log lines of every step; the edge cases of each step; the confirmation; the per-agent removals.
#include "base/UITestMode.h"
#include "integrations/CodexConfigText.h"
#include "integrations/ListedServersHomes.h"
#include "reset/ResetTestSupport.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QProgressDialog>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Adds to the seeded home of the base fixture a way to run the whole reset to its end and short
// forms for reading back its log lines and the JSON files it edited.
class ResetManagerTest : public test::ResetTest {
protected:
    void TearDown() override
    {
        // The mode is set through a global function and would outlast the test that turns it on.
        // Clearing it here also covers a test that an ASSERT ended early.
        quellix::testing::setUITestMode(false);
        test::ResetTest::TearDown();
    }
    // Blocks until the asynchronous reset has finished. A failing ASSERT returns from this helper
    // only, so the calling test is marked as failed but goes on to its next line.
    void reset() { ASSERT_TRUE(test::awaitTask(ResetManager::performReset()).ok()); }
    // Only lines of the "reset" category are returned; what other parts log during a reset has to
    // be asked for by their own category.
    QStringList resetLines(BreadcrumbLevel level) const { return m_recorders->lines(u"reset"_s, level); }
    QJsonObject parsed(const QString &relative) const { return readObject(path(relative)); }
};

// A login item whose removal fails, in a chosen state.
class FailingLoginItem final : public platform::LoginItem {
public:
    // The state decides how the reset reports the failure: an item that is off counts as already
    // removed, one that is still on gives an error line.
    explicit FailingLoginItem(bool enabled) : m_enabled(enabled) {}
    bool isEnabled() const override { return m_enabled; }
    std::optional<QString> registerItem() override { return std::nullopt; }
    // The returned text is the error, and it ends up in the reset's log line. An empty optional
    // would mean success.
    std::optional<QString> unregisterItem() override { return u"not allowed"_s; }

private:
    bool m_enabled;
};

} // namespace

TEST_F(ResetManagerTest, AConfirmedResetRemovesExactlyWhatTheAppWroteThenQuits)
{
    seed();
    const test::FolderSnapshot before = snapshot();
    // The answer is a button index: 0 is "Cancel", 1 is "Factory reset", as in the button list
    // checked below.
    m_dialogs.answers = {1};
    int quits = 0;
    bool confirmed = false;
    // The first callback is the quit, the second the confirmation. The confirmation has already
    // come when the call returns, while the quit follows only after the asynchronous reset and has
    // to be waited for.
    ResetManager::showResetConfirmation([&] { ++quits; }, [&] { confirmed = true; });
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }, 2min));

    const platform::AlertRequest &alert = m_dialogs.shown.first();
    EXPECT_EQ(alert.title, u"Factory reset Quellix"_s);
    EXPECT_EQ(alert.message, u"This will reset Quellix to factory settings. Are you sure?"_s);
    EXPECT_EQ(alert.buttons, (QStringList{u"Cancel"_s, u"Factory reset"_s}));
    EXPECT_EQ(alert.style, platform::AlertStyle::warning);
    EXPECT_EQ(alert.destructiveButtonIndex, 1);
    EXPECT_TRUE(alert.alwaysOnTop);

    const test::FolderSnapshot after = snapshot();
    // The container path comes as an absolute path. It is made relative to the home first, so that
    // worldPath() can turn it into a key of the snapshot.
    const QString container = worldPath(QDir(home()).relativeFilePath(
        SandboxContainerMigration::containerPreferencesPath(QCoreApplication::applicationName())));
    // The snapshot lists folders and the files in them separately, so a folder that goes appears
    // here along with its contents. Of the "Zuvra" support folder only the -wal file is listed,
    // because the folder itself stays.
    const QStringList removed{
        worldPath(u".quellix"_s), worldPath(u".quellix/quellix"_s), worldPath(u".quellix/invs"_s),
        worldPath(u".quellix/invs/inc-1"_s), worldPath(u".quellix/invs/inc-1/notes.md"_s), worldPath(u".quellix/config.json"_s),
        worldPath(u"Library/Application Support/Quellix"_s), worldPath(u"Library/Application Support/Quellix/quellix.db"_s),
        worldPath(u"Library/Application Support/Quellix/quellix.db-wal"_s),
        worldPath(u"Library/Application Support/Quellix/quellix.db-shm"_s),
        worldPath(u"Library/Application Support/Zuvra/zuvra.db-wal"_s), container,
        worldPath(u".claude/skills/quellix"_s), worldPath(u".claude/skills/quellix/SKILL.md"_s),
        worldPath(u".claude/skills/zuvra"_s), worldPath(u".claude/skills/zuvra/SKILL.md"_s),
        worldPath(u".codex/skills/quellix"_s), worldPath(u".codex/skills/quellix/SKILL.md"_s),
        worldPath(u".config/autostart/quellix-desktop.desktop"_s), u"settings/QuellixDesktop.conf"_s,
        worldPath(u".cache/quellix-desktop"_s), worldPath(u".cache/quellix-desktop/updates"_s),
        worldPath(u".cache/quellix-desktop/updates/update-Xy12Ab.archive"_s)};
    // These files stay in place with other contents, so they count as differences but must not be
    // among the removed ones.
    const QStringList edited{worldPath(u".claude.json"_s), worldPath(u".claude/settings.json"_s),
                             worldPath(u".cursor/mcp.json"_s), worldPath(u".codex/config.toml"_s)};
    // The backup of config.toml is the one file that the reset adds.
    QStringList expected = removed + edited + QStringList{worldPath(u".codex/config.toml.quellix.bak"_s)};
    // The differences are compared as an ordered list, so the expected paths are sorted to match.
    expected.sort();
    // Equality works both ways: a path the reset missed fails the test, and so does any path it
    // changed beyond this list.
    EXPECT_EQ(after.differencesFrom(before), expected);
    // A difference may also be an edit or an addition, so the list above does not yet prove that
    // these paths are gone.
    for (const QString &gone : removed)
        EXPECT_FALSE(after.entries.contains(gone)) << gone.toStdString();
    EXPECT_TRUE(after.entries.contains(u"tool/quellix"_s)); // the link's target is not the app's to remove
    // The keychain item is held in memory and appears in no snapshot, so it needs a check of its
    // own.
    EXPECT_FALSE(m_store->data().has_value());

    // The edited files lost exactly the service's entries; their modes are kept.
    EXPECT_EQ(parsed(u".claude.json"_s),
              (QJsonObject{{u"mcpServers"_s, QJsonObject{{u"github"_s, serverEntry(u"gh"_s)}}},
                           {u"numStartups"_s, 12},
                           {u"projects"_s, QJsonObject{{u"/src"_s, QJsonObject{{u"trust"_s, true}}}}}}));
    // Only the app's own permissions and its entry in the denied servers go. The user's
    // "Bash(ls)", the block on another server and the model setting survive.
    EXPECT_EQ(parsed(u".claude/settings.json"_s),
              (QJsonObject{{u"permissions"_s, QJsonObject{{u"allow"_s, QJsonArray{u"Bash(ls)"_s}}}},
                           {u"deniedMcpServers"_s, QJsonArray{QJsonObject{{u"serverUrl"_s, u"https://other.test/*"_s}}}},
                           {u"model"_s, u"opus"_s}}));
    EXPECT_EQ(parsed(u".cursor/mcp.json"_s),
              (QJsonObject{{u"mcpServers"_s, QJsonObject{{u"other"_s, serverEntry(u"o"_s)}}}}));
    // The raw bytes are kept next to the text because hasServer() takes bytes while parses() takes
    // text.
    const QByteArray codexBytes = readBytes(path(u".codex/config.toml"_s));
    const QString codex = QString::fromUtf8(codexBytes);
    EXPECT_TRUE(CodexConfigText::parses(codex));
    EXPECT_FALSE(CodexConfigText::hasServer(codexBytes, {u"quellix"_s}));
    // The start and the end of the file are checked separately, since the service's part was cut
    // from between them.
    EXPECT_TRUE(codex.startsWith(u"model = \"o3\"\n"_s)) << codex.toStdString();
    EXPECT_TRUE(codex.endsWith(u"\n[mcp_servers.other]\ncommand = \"other\"\n"_s)) << codex.toStdString();
    // The backup has to equal the seeded file byte for byte, which shows that it was taken before
    // the edit.
    EXPECT_EQ(readBytes(path(u".codex/config.toml.quellix.bak"_s)), codexConfig());
    // Rewriting a file can easily give it default permissions, so the modes are compared with
    // those from before the reset.
    for (const QString &edited : {u".claude.json"_s, u".cursor/mcp.json"_s, u".codex/config.toml"_s})
        EXPECT_EQ(after.entries.value(worldPath(edited)).mode, before.entries.value(worldPath(edited)).mode);

    // The plugins went through the tool first.
    const QList<test::StandinCall> plugin = m_scenario.calls(u"integrations-json"_s);
    ASSERT_EQ(plugin.size(), 1);
    // There is no "--harness" here: one call covers the agents together, whereas the removal for a
    // single agent names it.
    EXPECT_EQ(plugin.first().args.mid(1), (QStringList{u"uninstall"_s, u"--channel"_s, u"public"_s}));

    const QString support = home() + u"/Library/Application Support/"_s;
    // The whole list is compared, so it also fixes the order of the steps. The tool's link goes
    // before the agents' files are edited, and "Reset complete" comes last. A new step or a
    // changed text has to be entered here as well.
    EXPECT_EQ(resetLines(BreadcrumbLevel::info),
              (QStringList{u"Starting Quellix reset to factory defaults"_s,
                           u"Cleared UserDefaults"_s,
                           u"Removed keychain credentials"_s,
                           u"Removed launch at login"_s,
                           u"Removed CLI symlink"_s,
                           u"Removed database file: "_s + support + u"Quellix/quellix.db"_s,
                           u"Removed database file: "_s + support + u"Quellix/quellix.db-wal"_s,
                           u"Removed database file: "_s + support + u"Quellix/quellix.db-shm"_s,
                           u"Removed database file: "_s + support + u"Zuvra/zuvra.db-wal"_s,
                           u"Removed empty directory: "_s + support + u"Quellix"_s,
                           u"Removed Claude Code skill at zuvra"_s,
                           u"Removed Claude Code skill at quellix"_s,
                           u"Removed Quellix from Claude Code MCP config"_s,
                           u"Removed Quellix from Cursor MCP config"_s,
                           u"Removed Quellix from Codex config.toml"_s,
                           u"Removed Codex skill"_s,
                           u"Removed investigation storage"_s,
                           u"Removed update cache"_s,
                           u"Reset complete"_s}));
    EXPECT_TRUE(resetLines(BreadcrumbLevel::error).isEmpty()) << resetLines(BreadcrumbLevel::error).join(u"\n"_s).toStdString();
    // This line is logged under "claudesettings", which is why it is not in the list above.
    EXPECT_TRUE(m_recorders->lines(u"claudesettings"_s).contains(u"Unblocked the remote Quellix MCP"_s));
    EXPECT_FALSE(Settings::readBool(u"SetupCompleted"_s).has_value());
}

TEST_F(ResetManagerTest, CancellingChangesNothing)
{
    seed();
    const test::FolderSnapshot before = snapshot();
    const std::optional<QByteArray> item = m_store->data();
    // Index 0 is the "Cancel" button.
    m_dialogs.answers = {0};
    int quits = 0;
    bool confirmed = false;
    ResetManager::showResetConfirmation([&] { ++quits; }, [&] { confirmed = true; });
    EXPECT_FALSE(confirmed);
    // The condition is never true, so this simply lets the event loop run for 100 ms. A quit that
    // was queued by mistake would arrive in that time and be counted.
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(m_store->data(), item);
    // The command-line tool must not have been called either, as a plugin removal would leave no
    // trace in the snapshot.
    EXPECT_TRUE(m_scenario.calls().isEmpty());
}

TEST_F(ResetManagerTest, InUITestModeTheConfirmationShowsAndTheAppQuitsButNothingIsRemoved)
{
    seed();
    const test::FolderSnapshot before = snapshot();
    quellix::testing::setUITestMode(true);
    m_dialogs.answers = {1};
    int quits = 0;
    bool confirmed = false;
    ResetManager::showResetConfirmation([&] { ++quits; }, [&] { confirmed = true; });
    ASSERT_TRUE(confirmed);
    // The quit still comes although nothing is reset, so the default time limit is enough here.
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(m_store->data().has_value());
    // Not even the line that announces the start of a reset is there, so the reset was skipped as
    // a whole rather than run without effect.
    EXPECT_TRUE(resetLines(BreadcrumbLevel::info).isEmpty());
}

TEST_F(ResetManagerTest, EachStepHandlesWhatItFindsAndNoStepStopsTheNext)
{
    // Each case sets up an otherwise empty home with arrange, and check looks at the files and log
    // lines after one reset.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    // Valid JSON, but under the key "servers" instead of "mcpServers", so the reset finds no
    // server list in it.
    const QByteArray cursorWithout = json({{u"servers"_s, QJsonObject{}}});
    // Cut off in the middle of the service's entry: the name is there, but the text is not valid
    // JSON.
    const QByteArray cursorBroken = "{\"mcpServers\": {\"quellix\": ";
    const QList<Case> cases = {
        {"both spellings in .claude.json: the first listed one goes, the other stays",
         [&] {
             // Neither command is the app's tool, so only the rule about the first listed name can
             // remove an entry here.
             writeBytes(path(u".claude.json"_s),
                        json({{u"mcpServers"_s, QJsonObject{{u"quellix"_s, serverEntry(u"a"_s)}, {u"Quellix"_s, serverEntry(u"b"_s)}}}}));
         },
         [&] {
             // "Quellix" stands before "quellix" in the list of names, so the entry with command
             // "b" goes and the one with "a" stays.
             EXPECT_EQ(parsed(u".claude.json"_s).value(u"mcpServers"_s).toObject(),
                       (QJsonObject{{u"quellix"_s, serverEntry(u"a"_s)}}));
         }},
        {"Cursor file without servers: not rewritten",
         [&] { writeBytes(path(u".cursor/mcp.json"_s), cursorWithout); },
         [&] {
             // The bytes are compared, not the parsed values, so that even a rewrite with the same
             // meaning would fail.
             EXPECT_EQ(readBytes(path(u".cursor/mcp.json"_s)), cursorWithout);
             EXPECT_TRUE(resetLines(BreadcrumbLevel::debug).contains(u"Cursor MCP has no servers"_s));
         }},
        {"Cursor file that does not parse: not rewritten, an error line",
         [&] { writeBytes(path(u".cursor/mcp.json"_s), cursorBroken); },
         [&] {
             EXPECT_EQ(readBytes(path(u".cursor/mcp.json"_s)), cursorBroken);
             const QStringList errors = resetLines(BreadcrumbLevel::error);
             // An ASSERT, because first() below needs a non-empty list. The exact count also shows
             // that no other step logged an error.
             ASSERT_EQ(errors.size(), 1);
             EXPECT_TRUE(errors.first().startsWith(u"Failed to update Cursor MCP config: "_s));
             // The failure in one step is logged, and the reset still runs to its end.
             EXPECT_TRUE(resetLines(BreadcrumbLevel::info).contains(u"Reset complete"_s));
         }},
        {"Cursor file without the service: not rewritten",
         [&] { writeBytes(path(u".cursor/mcp.json"_s), json({{u"mcpServers"_s, QJsonObject{{u"x"_s, serverEntry(u"x"_s)}}}})); },
         [&] { EXPECT_TRUE(resetLines(BreadcrumbLevel::debug).contains(u"Quellix not in Cursor MCP config"_s)); }},
        {"config.toml with the service's tables between others keeps them, headers at line starts",
         [&] {
             // "zuvra-dev" is the first listed name found; "Quellix" runs the app's tool.
             writeBytes(path(u".codex/config.toml"_s),
                        "[a]\nx = 1\n[mcp_servers.\"Quellix\"]\ncommand = \"" + toolPath().toUtf8()
                            + "\"\n[mcp_servers.zuvra-dev]\ncommand = \"z\"\n[b]\ny = 2\n");
         },
         [&] {
             // Both service tables go, each for its own reason: "zuvra-dev" as the first listed
             // name found, "Quellix" because its command is the app's tool. Tables [a] and [b]
             // around them remain.
             const QString text = QString::fromUtf8(readBytes(path(u".codex/config.toml"_s)));
             EXPECT_TRUE(text.startsWith(u"[a]\nx = 1\n"_s)) << text.toStdString();
             // The line break before [b] matters: without it the header would be joined to the
             // line before it, and the file would no longer be valid TOML.
             EXPECT_TRUE(text.endsWith(u"\n[b]\ny = 2\n"_s)) << text.toStdString();
             EXPECT_FALSE(text.contains(u"mcp_servers"_s));
             EXPECT_TRUE(CodexConfigText::parses(text));
         }},
        {"config.toml with only the service's table ends up empty after a backup",
         [&] { writeBytes(path(u".codex/config.toml"_s), "\n[mcp_servers.quellix]\ncommand = \"q\"\n\n"); },
         [&] {
             // The blank lines around the table go too, so nothing is left, not even a line break.
             EXPECT_EQ(readBytes(path(u".codex/config.toml"_s)), QByteArray());
             // The backup keeps the original with its blank lines, so the user can get back
             // exactly what was there.
             EXPECT_EQ(readBytes(path(u".codex/config.toml.quellix.bak"_s)), "\n[mcp_servers.quellix]\ncommand = \"q\"\n\n");
         }},
        {"config.toml without the service: untouched, no backup",
         [&] { writeBytes(path(u".codex/config.toml"_s), "[a]\n"); },
         [&] {
             EXPECT_EQ(readBytes(path(u".codex/config.toml"_s)), "[a]\n");
             // A backup is made only when there is something to edit.
             EXPECT_FALSE(QFileInfo::exists(path(u".codex/config.toml.quellix.bak"_s)));
             EXPECT_TRUE(resetLines(BreadcrumbLevel::debug).contains(u"Quellix not in Codex config"_s));
         }},
        {"a database with only its -wal file",
         [&] { writeBytes(ResetManager::serviceDatabase() + u"-wal"_s, "w"); },
         [&] {
             // The -wal file was all the folder held, so the folder is empty afterwards and goes
             // as well.
             EXPECT_FALSE(QFileInfo::exists(ResetManager::serviceSupportFolder()));
             // The filter keeps the lines that contain this text. There must be exactly one, so
             // the absent files are not reported as removed.
             EXPECT_EQ(resetLines(BreadcrumbLevel::info).filter(u"Removed database file"_s),
                       QStringList{u"Removed database file: "_s + ResetManager::serviceDatabase() + u"-wal"_s});
         }},
        {"a link to a tool that is gone counts as absent",
         [&] {
             QDir().mkpath(path(u".quellix"_s));
             // The first argument is the target, which was never created, so the link points
             // nowhere.
             ASSERT_TRUE(QFile::link(path(u"gone"_s), toolPath()));
         },
         [&] {
             EXPECT_FALSE(resetLines(BreadcrumbLevel::info).contains(u"Removed CLI symlink"_s));
             // isSymLink() looks at the link itself. exists() follows it and would be false for
             // this link even if it were still there.
             EXPECT_FALSE(QFileInfo(toolPath()).isSymLink()); // the tool's folder goes as a whole
         }},
        {"nothing of the app anywhere: debug lines only",
         [] {},
         [&] {
             EXPECT_TRUE(resetLines(BreadcrumbLevel::error).isEmpty());
             const QStringList debug = resetLines(BreadcrumbLevel::debug);
             // Each line only has to be present; their order and any further debug lines do not
             // matter.
             for (const QString &line : {u"Claude Code MCP config not found"_s, u"Cursor MCP config not found"_s,
                                         u"Codex config.toml not found"_s, u"Codex skill not found"_s,
                                         u"Investigation storage not found"_s, u"Update cache not found"_s})
                 EXPECT_TRUE(debug.contains(line)) << line.toStdString();
             // The missing keychain item is the exception: it is reported at info level, not at
             // debug level.
             EXPECT_TRUE(resetLines(BreadcrumbLevel::info).contains(u"Keychain credentials not found"_s));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the home is emptied and the log cleared before each.
        // Otherwise a file or a line left by one case could decide the checks of the next.
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        m_recorders->clear();
        c.arrange();
        reset();
        c.check();
    }
}

TEST_F(ResetManagerTest, KeychainAndLoginItemFailuresAreLoggedAndTheResetGoesOn)
{
    // There has to be an item in the store, or the reset would report it as not found instead of
    // trying to remove it.
    m_store->setData(QByteArray("{}"));
    m_store->failRemovals(-25293);
    // Removal fails, but the item reports that it is off, so the wanted state is already there and
    // an info line is enough.
    FailingLoginItem alreadyGone(false);
    platform::LoginItem::setInstance(&alreadyGone);
    reset();
    EXPECT_TRUE(resetLines(BreadcrumbLevel::error).contains(u"Failed to remove keychain credentials (status: -25293)"_s));
    EXPECT_TRUE(resetLines(BreadcrumbLevel::info).contains(u"Launch at login was already removed"_s));
    EXPECT_TRUE(resetLines(BreadcrumbLevel::info).contains(u"Reset complete"_s));

    // The first reset has already logged its lines; without this, the check below could not tell
    // the two runs apart.
    m_recorders->clear();
    // Now the item reports that it is still on, so the same failure becomes an error that carries
    // the item's own text.
    FailingLoginItem stillThere(true);
    platform::LoginItem::setInstance(&stillThere);
    reset();
    EXPECT_TRUE(resetLines(BreadcrumbLevel::error).contains(u"Failed to remove launch at login: not allowed"_s));
    platform::LoginItem::setInstance(m_loginItem.get());
}

TEST_F(ResetManagerTest, PerAgentRemovalsTakeOnlyThatAgentsIntegration)
{
    struct Case {
        const char *name;
        std::function<void()> run;
        QStringList gone;         // home-relative paths
        QString editedFile;       // that lost its service entry
        QStringList infoLines;    // in order
        // The name passed to the tool after "--harness", or empty for an agent whose removal does
        // not call the tool.
        std::optional<QString> harness;
    };
    const QList<Case> cases = {
        {"Claude Code",
         [] { ASSERT_TRUE(test::awaitTask(ResetManager::uninstallClaudeCode()).ok()); },
         {u".claude/skills/quellix"_s, u".claude/skills/zuvra"_s},
         u".claude.json"_s,
         {u"Removed Claude Code skill at zuvra"_s, u"Removed Claude Code skill at quellix"_s,
          u"Removed Quellix from Claude Code MCP config"_s, u"Claude Code integration uninstalled"_s},
         u"claude_code"_s},
        {"Codex",
         [] { ASSERT_TRUE(test::awaitTask(ResetManager::uninstallCodex()).ok()); },
         {u".codex/skills/quellix"_s},
         u".codex/config.toml"_s,
         {u"Removed Codex skill"_s, u"Removed Quellix from Codex config.toml"_s, u"Codex integration uninstalled"_s},
         u"codex"_s},
        {"Cursor", [] { ASSERT_TRUE(test::awaitTask(ResetManager::uninstallCursor()).ok()); }, {}, u".cursor/mcp.json"_s,
         {u"Removed Quellix from Cursor MCP config"_s, u"Cursor integration uninstalled"_s}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        // The files of every agent are seeded each time, so a removal that reaches into another
        // agent's files shows up as an extra difference.
        seed();
        m_recorders->clear();
        // The record of the tool's calls is not cleared between cases, so the number so far is
        // kept and the older calls are skipped further down.
        const qsizetype callsBefore = m_scenario.calls(u"integrations-json"_s).size();
        // Taken after seeding and right before the removal, so that only the removal's own changes
        // count.
        const test::FolderSnapshot before = snapshot();
        c.run();
        QStringList changed;
        for (const QString &gone : c.gone) {
            EXPECT_FALSE(QFileInfo::exists(path(gone))) << gone.toStdString();
            changed.append(worldPath(gone));
            // The skill folder and the file in it are separate entries in the snapshot, so both
            // are expected among the changes.
            changed.append(worldPath(gone + u"/SKILL.md"_s));
        }
        changed.append(worldPath(c.editedFile));
        // Of the agent files only Codex's TOML file gets a backup when it is edited.
        if (c.editedFile.endsWith(u".toml"_s))
            changed.append(worldPath(c.editedFile + u".quellix.bak"_s));
        if (c.harness) // the permissions and the block go with Claude Code's integration
            if (*c.harness == u"claude_code"_s)
                changed.append(worldPath(u".claude/settings.json"_s));
        changed.sort();
        // For Codex this comes to four paths: the skill folder, its SKILL.md, config.toml and the
        // backup. For Cursor it is the one edited file.
        EXPECT_EQ(snapshot().differencesFrom(before), changed);
        // The whole list is compared, so a line from a step of the full reset, such as "Removed
        // database file", would fail here.
        EXPECT_EQ(resetLines(BreadcrumbLevel::info), c.infoLines);
        const QList<test::StandinCall> calls = m_scenario.calls(u"integrations-json"_s).mid(callsBefore);
        if (c.harness) {
            // An ASSERT, because first() in the next check needs a call to look at.
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls.first().args.mid(1),
                      (QStringList{u"uninstall"_s, u"--channel"_s, u"public"_s, u"--harness"_s, *c.harness}));
        } else {
            // Cursor's removal only edits its own JSON file and leaves the tool alone.
            EXPECT_TRUE(calls.isEmpty());
        }
        // Removing one agent's integration must not sign the user out: the keychain item belongs
        // to the full reset.
        EXPECT_TRUE(m_store->data().has_value());
    }
}

// Several listed names at once, the app's and a user's: the reset takes, in every agent file,
// the first one found and every one that runs the app's tool (also when that tool's link is
// among the things it removes), and keeps the user's others with a line in the log.
TEST_F(ResetManagerTest, SeveralListedNamesOursAndAUsers)
{
    for (const test::ListedServersHome &seeded : test::listedServersHomes()) {
        SCOPED_TRACE(seeded.name);
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        m_recorders->clear();
        // The tool's link, which the reset removes before it edits the agents' files.
        writeBytes(world() + u"/tool/quellix"_s, "#!/bin/sh\n");
        QDir().mkpath(path(u".quellix"_s));
        // QFile::link() does not replace an existing file, so the place has to be free.
        QFile::remove(toolPath());
        ASSERT_TRUE(QFile::link(world() + u"/tool/quellix"_s, toolPath()));
        // From here to the end of the loop body this name hides the json() helper that other tests
        // call.
        const QByteArray json = test::listedServersJson(seeded, home(), toolPath());
        // Claude Code and Cursor get the same bytes, since both keep their servers under
        // "mcpServers".
        writeBytes(path(u".claude.json"_s), json);
        writeBytes(path(u".cursor/mcp.json"_s), json);
        writeBytes(path(u".codex/config.toml"_s), test::listedServersToml(seeded, home(), toolPath()));
        reset();
        // All three files have to end up with the same names, whichever format they are in.
        EXPECT_EQ(test::serverNamesInJson(readBytes(path(u".claude.json"_s))), test::expectedNames(seeded));
        EXPECT_EQ(test::serverNamesInJson(readBytes(path(u".cursor/mcp.json"_s))), test::expectedNames(seeded));
        EXPECT_EQ(test::serverNamesInToml(readBytes(path(u".codex/config.toml"_s))), test::expectedNames(seeded));
        // Each name left in place is logged once per agent file, and there are three files: two
        // names left would give six lines.
        EXPECT_EQ(resetLines(BreadcrumbLevel::info).filter(u"Kept "_s).size(), 3 * test::listedLeft(seeded).size());
        EXPECT_TRUE(resetLines(BreadcrumbLevel::error).isEmpty()) << resetLines(BreadcrumbLevel::error).join(u"\n"_s).toStdString();
    }
}

// An entry that names where the tool's link points counts as the app's too, although the
// reset removes the link before it edits the agents' files.
TEST_F(ResetManagerTest, AnEntryNamingTheLinksTargetIsTheApps)
{
    writeBytes(world() + u"/tool/quellix"_s, "#!/bin/sh\n");
    QDir().mkpath(path(u".quellix"_s));
    ASSERT_TRUE(QFile::link(world() + u"/tool/quellix"_s, toolPath()));
    // One entry for each rule: "zuvra" goes as the first listed name found, "quellix" because its
    // command is the link's target, and "quellix-dev" stays because it runs a program of the
    // user's.
    writeBytes(path(u".claude.json"_s),
               json({{u"mcpServers"_s, QJsonObject{{u"zuvra"_s, serverEntry(u"/usr/bin/zuvra"_s)},
                                                   {u"quellix"_s, serverEntry(world() + u"/tool/quellix"_s)},
                                                   {u"quellix-dev"_s, serverEntry(u"/home/me/quellix"_s)}}}}));
    reset();
    // Were the target looked up only after the link is gone, "quellix" could no longer be
    // recognised and would still be in this list.
    EXPECT_EQ(test::serverNamesInJson(readBytes(path(u".claude.json"_s))), QStringList{u"quellix-dev"_s});
}

// The reset's file steps run on the agent-file worker: with ".claude.json" a pipe nobody writes
// to yet, the main thread keeps turning while the reset waits for it, a progress window shows
// meanwhile, and the app quits only once the file steps are done.
TEST_F(ResetManagerTest, TheResetShowsItsProgressAndNeverReadsAnAgentFileOnTheMainThread)
{
    seed();
    // The seeded contents are kept so that the pipe can later deliver exactly what the file held.
    const QByteArray claude = readBytes(path(u".claude.json"_s));
    // The pipe takes the same path, so the ordinary file has to go first.
    QFile::remove(path(u".claude.json"_s));
    test::PipedAgentFile pipe(path(u".claude.json"_s), claude);
    ASSERT_TRUE(pipe.made());
    // Looks through the open windows afresh on each call, so it can be used both during the reset
    // and after it. A hidden window counts as absent.
    auto progress = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"resetProgress"_s && widget->isVisible())
                return qobject_cast<QProgressDialog *>(widget);
        }
        return static_cast<QProgressDialog *>(nullptr);
    };

    m_dialogs.answers = {1};
    int quits = 0;
    bool confirmed = false;
    ResetManager::showResetConfirmation([&] { ++quits; }, [&] { confirmed = true; });
    ASSERT_TRUE(confirmed);
    // The keychain step ends and the file steps start; the main thread's event loop turns on.
    test::waitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(pipe.fedLate()) << "the reset read an agent file on the main thread";
    // The file steps are still waiting for the pipe, so the quit must not have come yet.
    EXPECT_EQ(quits, 0);
    QProgressDialog *shown = progress();
    // An ASSERT, because the checks below use the pointer.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->labelText(), u"Resetting Quellix…"_s);
    // A modal window keeps the user from working in the app's other windows while its data is
    // being removed.
    EXPECT_TRUE(shown->isModal());

    // Gives the waiting read its contents, so that the file steps can go on to the end.
    pipe.feed();
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }, 2min));
    // The window has to be gone by the time the quit is called.
    EXPECT_EQ(progress(), nullptr);
    // What came through the pipe was edited like an ordinary file: the service's entry is gone and
    // the user's "github" is kept.
    EXPECT_EQ(test::serverNamesInJson(readBytes(path(u".claude.json"_s))), QStringList{u"github"_s});
    EXPECT_EQ(resetLines(BreadcrumbLevel::info).last(), u"Reset complete"_s);
}
