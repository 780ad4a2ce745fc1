/*
 * Checks how IntegrationState decides which agents have the integration and how it publishes the
 * answer, and how DesktopEntryAppLocator finds installed applications. The state tests put agent
 * files into a temporary home, call refresh() and wait for the refreshed signal before they read
 * the flags, because detection runs on a worker and its result arrives through the event loop. A
 * fake locator answers for Claude Desktop, so no flag depends on the applications of the machine.
 */
#include "integrations/IntegrationState.h"

#include "IntegrationsTestSupport.h"
#include "integrations/AppLocator.h"
#include "support/AwaitTask.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QSignalSpy>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace quellix {
namespace {

using test::IntegrationsTest;

// Replaces the application lookup. Constructing it registers it as the AppLocator instance and
// destroying it clears the instance, so it has to outlive any refresh that may look something up.
class FakeAppLocator : public AppLocator {
public:
    FakeAppLocator() { AppLocator::setInstance(this); }
    ~FakeAppLocator() override { AppLocator::setInstance(nullptr); }
    bool applicationExists(const QString &bundleIdentifier) const override
    {
        // Counts lookups that find nothing as well, so that a test can prove that none was made.
        ++lookups;
        return installed.contains(bundleIdentifier);
    }
    QStringList installed;
    mutable int lookups = 0;
};

class IntegrationStateTest : public IntegrationsTest {
protected:
    // Exists before the test body creates a state. Its list starts empty, so no application is
    // found until a test adds one.
    FakeAppLocator m_apps;
};

// An entry for Claude Code or Codex counts only with the rollout on or the skill folder present,
// while a Cursor entry needs neither. Claude Desktop counts only if the app exists and Claude Code
// qualifies. The Codex file has to parse as a whole, so a header inside a comment or a multi-line
// string does not count, but a sub-table such as mcp_servers.Quellix.env does.
TEST_F(IntegrationStateTest, DetectsFromTheAgentsFiles)
{
    const struct {
        const char *name;
        bool rollout;
        // Empty bytes mean that the file is not written at all; the same goes for the two files
        // below.
        QByteArray claudeJson;
        bool claudeSkill;
        bool desktopApp;
        QByteArray cursorJson;
        QByteArray codexToml;
        bool codexSkill;
        // The expected flags, in the order of the last four values of a row.
        bool claude, desktop, cursor, codex;
    } cases[] = {
        {"nothing", false, {}, false, true, {}, {}, false, false, false, false, false},
        {"entry without skill, rollout off", false, R"({"mcpServers":{"quellix":{}}})", false, true, {}, {}, false,
         false, false, false, false},
        {"entry with skill", false, R"({"mcpServers":{"Quellix":{}}})", true, true, {}, {}, false, true, true, false, false},
        {"entry, rollout on, no desktop app", true, R"({"mcpServers":{"zuvra":{}}})", false, false, {}, {}, false, true,
         false, false, false},
        {"desktop app without Claude Code", true, {}, false, true, {}, {}, false, false, false, false, false},
        {"cursor entry", false, {}, false, false, R"({"mcpServers":{"quellix":{}}})", {}, false, false, false, true, false},
        {"cursor invalid JSON", false, {}, false, false, "{", {}, false, false, false, false, false},
        {"codex legacy block with skill", false, {}, false, false, {}, "[\"mcp_servers\".zuvra]\ncommand = \"x\"\n", true,
         false, false, false, true},
        {"codex block, rollout on", true, {}, false, false, {}, "[mcp_servers.quellix]\n", false, false, false, false, true},
        {"codex block, rollout off, no skill", false, {}, false, false, {}, "[mcp_servers.quellix]\n", false, false, false,
         false, false},
        {"codex header only in a comment", true, {}, false, false, {}, "# [mcp_servers.quellix]\n", false, false, false,
         false, false},
        {"codex header line only inside a multi-line string", true, {}, false, false, {},
         "[notes]\ntext = '''\n[mcp_servers.quellix]\n'''\n", false, false, false, false, false},
        {"codex sub-table of a legacy block", true, {}, false, false, {}, "[mcp_servers.Quellix.env]\nA = \"1\"\n", false,
         false, false, false, true},
        {"codex config that does not parse", true, {}, false, false, {}, "[mcp_servers.quellix]\ncommand = \n", false, false,
         false, false, false},
    };
    for (const auto &c : cases) {
        // The rows share one home folder, so leftovers of the previous row have to go first. The
        // .claude.json file lies beside the .claude folder and is removed separately.
        for (const char *item : {".claude", ".cursor", ".codex"})
            QDir(path(QString::fromLatin1(item))).removeRecursively();
        QFile::remove(path(QStringLiteral(".claude.json")));
        setRollout(c.rollout);
        if (!c.claudeJson.isEmpty())
            writeBytes(path(QStringLiteral(".claude.json")), c.claudeJson);
        // The folder alone marks the skill as present; nothing is put into it.
        if (c.claudeSkill)
            QDir().mkpath(path(QStringLiteral(".claude/skills/quellix")));
        if (!c.cursorJson.isEmpty())
            writeBytes(path(QStringLiteral(".cursor/mcp.json")), c.cursorJson);
        if (!c.codexToml.isEmpty())
            writeBytes(path(QStringLiteral(".codex/config.toml")), c.codexToml);
        if (c.codexSkill)
            QDir().mkpath(path(QStringLiteral(".codex/skills/quellix")));
        m_apps.installed = c.desktopApp ? QStringList{IntegrationState::claudeDesktopBundleIdentifier()} : QStringList{};

        // A new object for each row starts with all flags false, so a flag cannot carry over from
        // the row before.
        IntegrationState state;
        ASSERT_TRUE(test::refreshAndWait(state)) << c.name;
        EXPECT_EQ(state.isClaudeCodeInstalled(), c.claude) << c.name;
        EXPECT_EQ(state.isClaudeDesktopInstalled(), c.desktop) << c.name;
        EXPECT_EQ(state.isCursorInstalled(), c.cursor) << c.name;
        EXPECT_EQ(state.isCodexInstalled(), c.codex) << c.name;
        // Detection must only read: the bytes have to be unchanged, even for the row whose file is
        // the invalid "{".
        if (!c.cursorJson.isEmpty())
            EXPECT_EQ(readBytes(path(QStringLiteral(".cursor/mcp.json"))), c.cursorJson) << c.name;
    }
}

// The change signals fire on each refresh even though the flags stay false throughout, so two
// refreshes give two signals per flag.
TEST_F(IntegrationStateTest, FreshObjectNotifiesOnEveryRefreshAndLogs)
{
    IntegrationState state;
    EXPECT_FALSE(state.isClaudeCodeInstalled() || state.isClaudeDesktopInstalled() || state.isCursorInstalled()
                 || state.isCodexInstalled());
    QSignalSpy claude(&state, &IntegrationState::isClaudeCodeInstalledChanged);
    QSignalSpy codex(&state, &IntegrationState::isCodexInstalledChanged);
    QSignalSpy published(&state, &IntegrationState::refreshed);
    state.refresh();
    state.refresh();
    // The event loop has not turned since refresh() was called, so no result can have been
    // published yet.
    EXPECT_EQ(claude.count(), 0) << "the detection runs on the worker";
    ASSERT_TRUE(test::waitUntil([&] { return published.count() == 2; }));
    EXPECT_EQ(claude.count(), 2);
    EXPECT_EQ(codex.count(), 2);
    EXPECT_EQ(m_apps.lookups, 0) << "Claude Desktop is looked up only when Claude Code qualifies";
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations"))
                    .contains(QStringLiteral("Integration check: claude=false, claudeDesktop=false, cursor=false, codex=false")));
}

// The detection reads on the worker: with ".claude.json" a pipe nobody writes to yet,
// refresh() still returns at once, and the flags follow once the file can be read.
TEST_F(IntegrationStateTest, RefreshNeverKeepsTheMainThreadWaitingForAFile)
{
    // With the rollout on, the entry alone is enough and no skill folder is needed.
    setRollout(true);
    test::PipedAgentFile pipe(path(QStringLiteral(".claude.json")), R"({"mcpServers":{"quellix":{}}})");
    ASSERT_TRUE(pipe.made());
    IntegrationState state;
    QSignalSpy published(&state, &IntegrationState::refreshed);

    state.refresh();

    // The pipe feeds itself after three seconds. If that had happened by now, refresh() would have
    // sat in the read until then.
    EXPECT_FALSE(pipe.fedLate()) << "refresh() waited for the file";
    EXPECT_EQ(published.count(), 0);
    pipe.feed();
    // The wait ends with the first signal; the long limit only matters when the result never
    // comes.
    ASSERT_TRUE(published.wait(120000));
    EXPECT_TRUE(state.isClaudeCodeInstalled());
}

// A file read before is read again when it changed, even to the same size and time.
TEST_F(IntegrationStateTest, AChangedFileIsReadAgain)
{
    setRollout(true);
    const QString file = path(QStringLiteral(".claude.json"));
    // Writes the file and sets its access and modification times back by an hour, in whole
    // seconds, so that two versions written in quick succession can carry the same time.
    const auto writeAged = [&](const QByteArray &bytes) {
        writeBytes(file, bytes);
        // An hour old: old enough for its answer to be kept.
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    writeAged(R"({"mcpServers":{"quellix":{}}})");
    IntegrationState state;
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_TRUE(state.isClaudeCodeInstalled());
    // The file is untouched since the last refresh, so this one may use the kept answer, which has
    // to be the same.
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_TRUE(state.isClaudeCodeInstalled());

    // "qu3llix" has as many characters as "quellix", so the size stays the same while the entry no
    // longer matches. Relying on size and modification time alone could keep the old answer.
    writeAged(R"({"mcpServers":{"qu3llix":{}}})");
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_FALSE(state.isClaudeCodeInstalled());
}

// An application is found only when its identifier has been mapped to a desktop entry and that
// entry file exists; the checks below leave out one condition at a time.
TEST(DesktopEntryAppLocator, FindsOnlyConfiguredInstalledEntries)
{
    test::ScopedTempHome home;
    const QString applications = home.path(QStringLiteral(".local/share/applications"));
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/example-app.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example\nExec=example\n");
    // QFile buffers its writes, so the entry is closed before anything looks for it.
    entry.close();
    // Desktop entries of a user are looked up in the applications folder under XDG_DATA_HOME, so
    // this points the lookup at the temporary home.
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral(".local/share"))));

    DesktopEntryAppLocator locator;
    // The entry file is already there, but without a mapping the identifier leads nowhere.
    EXPECT_FALSE(locator.applicationExists(QStringLiteral("com.example.app")));
    locator.setDesktopEntry(QStringLiteral("com.example.app"), QStringLiteral("example-app.desktop"));
    EXPECT_TRUE(locator.applicationExists(QStringLiteral("com.example.app")));
    locator.setDesktopEntry(QStringLiteral("com.example.other"), QStringLiteral("missing.desktop"));
    EXPECT_FALSE(locator.applicationExists(QStringLiteral("com.example.other")));
    // A new locator has no mapping for Claude Desktop, so it reports the app as absent until one
    // is set.
    EXPECT_FALSE(DesktopEntryAppLocator().applicationExists(IntegrationState::claudeDesktopBundleIdentifier()));
}

} // namespace
} // namespace quellix
