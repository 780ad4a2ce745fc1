#include "integrations/IntegrationState.h"

#include "IntegrationsTestSupport.h"
#include "integrations/AppLocator.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QSignalSpy>

namespace quellix {
namespace {

using test::IntegrationsTest;

class FakeAppLocator : public AppLocator {
public:
    FakeAppLocator() { AppLocator::setInstance(this); }
    ~FakeAppLocator() override { AppLocator::setInstance(nullptr); }
    bool applicationExists(const QString &bundleIdentifier) const override
    {
        ++lookups;
        return installed.contains(bundleIdentifier);
    }
    QStringList installed;
    mutable int lookups = 0;
};

class IntegrationStateTest : public IntegrationsTest {
protected:
    FakeAppLocator m_apps;
};

TEST_F(IntegrationStateTest, DetectsFromTheAgentsFiles)
{
    const struct {
        const char *name;
        bool rollout;
        QByteArray claudeJson;
        bool claudeSkill;
        bool desktopApp;
        QByteArray cursorJson;
        QByteArray codexToml;
        bool codexSkill;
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
    };
    for (const auto &c : cases) {
        for (const char *item : {".claude", ".cursor", ".codex"})
            QDir(path(QString::fromLatin1(item))).removeRecursively();
        QFile::remove(path(QStringLiteral(".claude.json")));
        setRollout(c.rollout);
        if (!c.claudeJson.isEmpty())
            writeBytes(path(QStringLiteral(".claude.json")), c.claudeJson);
        if (c.claudeSkill)
            QDir().mkpath(path(QStringLiteral(".claude/skills/quellix")));
        if (!c.cursorJson.isEmpty())
            writeBytes(path(QStringLiteral(".cursor/mcp.json")), c.cursorJson);
        if (!c.codexToml.isEmpty())
            writeBytes(path(QStringLiteral(".codex/config.toml")), c.codexToml);
        if (c.codexSkill)
            QDir().mkpath(path(QStringLiteral(".codex/skills/quellix")));
        m_apps.installed = c.desktopApp ? QStringList{IntegrationState::claudeDesktopBundleIdentifier()} : QStringList{};

        IntegrationState state;
        state.refresh();
        EXPECT_EQ(state.isClaudeCodeInstalled(), c.claude) << c.name;
        EXPECT_EQ(state.isClaudeDesktopInstalled(), c.desktop) << c.name;
        EXPECT_EQ(state.isCursorInstalled(), c.cursor) << c.name;
        EXPECT_EQ(state.isCodexInstalled(), c.codex) << c.name;
        if (!c.cursorJson.isEmpty())
            EXPECT_EQ(readBytes(path(QStringLiteral(".cursor/mcp.json"))), c.cursorJson) << c.name;
    }
}

TEST_F(IntegrationStateTest, FreshObjectNotifiesOnEveryRefreshAndLogs)
{
    IntegrationState state;
    EXPECT_FALSE(state.isClaudeCodeInstalled() || state.isClaudeDesktopInstalled() || state.isCursorInstalled()
                 || state.isCodexInstalled());
    QSignalSpy claude(&state, &IntegrationState::isClaudeCodeInstalledChanged);
    QSignalSpy codex(&state, &IntegrationState::isCodexInstalledChanged);
    state.refresh();
    state.refresh();
    EXPECT_EQ(claude.count(), 2);
    EXPECT_EQ(codex.count(), 2);
    EXPECT_EQ(m_apps.lookups, 0) << "Claude Desktop is looked up only when Claude Code qualifies";
    EXPECT_TRUE(recorders().lines(QStringLiteral("integrations"))
                    .contains(QStringLiteral("Integration check: claude=false, claudeDesktop=false, cursor=false, codex=false")));
}

TEST(DesktopEntryAppLocator, FindsOnlyConfiguredInstalledEntries)
{
    test::ScopedTempHome home;
    const QString applications = home.path(QStringLiteral(".local/share/applications"));
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/example-app.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example\nExec=example\n");
    entry.close();
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral(".local/share"))));

    DesktopEntryAppLocator locator;
    EXPECT_FALSE(locator.applicationExists(QStringLiteral("com.example.app")));
    locator.setDesktopEntry(QStringLiteral("com.example.app"), QStringLiteral("example-app.desktop"));
    EXPECT_TRUE(locator.applicationExists(QStringLiteral("com.example.app")));
    locator.setDesktopEntry(QStringLiteral("com.example.other"), QStringLiteral("missing.desktop"));
    EXPECT_FALSE(locator.applicationExists(QStringLiteral("com.example.other")));
    EXPECT_FALSE(DesktopEntryAppLocator().applicationExists(IntegrationState::claudeDesktopBundleIdentifier()));
}

} // namespace
} // namespace quellix
