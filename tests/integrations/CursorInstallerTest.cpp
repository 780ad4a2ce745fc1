/*
 * Installs the Cursor integration into a .cursor folder and checks the resulting mcp.json, the
 * dialogs, the tool's pulse and the links opened. With the rollout on, an install writes the MCP
 * entry and then also opens a plugin link, whose id depends on the release channel. The table
 * resets folder, dialogs, links and settings before each install, since the fixture keeps them
 * from row to row. The remaining tests cover the web page fallback, updates of existing entries
 * and UI test mode.
 */
#include "integrations/CursorInstaller.h"

#include "IntegrationsTestSupport.h"
#include "base/UITestMode.h"
#include "support/AwaitTask.h"

#include <QUrlQuery>

namespace quellix {
namespace {

using test::IntegrationsTest;

class CursorInstallerTest : public IntegrationsTest {
protected:
    QString config() const { return path(QStringLiteral(".cursor/mcp.json")); }
    // Returns unavailable when the task itself failed. No Cursor test expects that outcome, so
    // such a failure cannot pass for a real result.
    InstallOutcome install(bool silent)
    {
        const auto outcome = test::awaitTask(CursorInstaller::installCursorMCP(silent));
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        return outcome.value.value_or(InstallOutcome::unavailable);
    }
};

TEST_F(CursorInstallerTest, InstallOutcomes)
{
    // Silent suppresses the success dialog but not the question about a missing folder, unlike the
    // Codex installer, which reports unavailable without asking. The broken mcp.json row has the
    // rollout on and still expects no link, so the link must wait for a successful config write.
    const struct {
        const char *name;
        bool rollout;
        bool internalChannel;
        bool cursorFolder;
        bool silent;
        QList<int> answers;
        QByteArray existing;        // empty: no mcp.json
        InstallOutcome expected;
        QStringList dialogTitles;
        bool deepLink;
    } cases[] = {
        {"rollout off", false, false, true, true, {}, {}, InstallOutcome::installed, {}, false},
        {"rollout on, public", true, false, true, false, {}, {}, InstallOutcome::installed, {"Cursor integration installed"}, true},
        {"rollout on, internal", true, true, true, true, {}, {}, InstallOutcome::installed, {}, true},
        {"silent, no folder, cancel", false, false, false, true, {1}, {}, InstallOutcome::cancelled,
         {"Cursor settings not found"}, false},
        {"silent, no folder, create", false, false, false, true, {0}, {}, InstallOutcome::installed,
         {"Cursor settings not found"}, false},
        {"invalid mcp.json", true, false, true, false, {}, "{\"mcpServers\":", InstallOutcome::failed, {"Installation failed"}, false},
    };
    for (const auto &c : cases) {
        QDir(path(QStringLiteral(".cursor"))).removeRecursively();
        if (c.cursorFolder)
            QDir().mkpath(path(QStringLiteral(".cursor")));
        if (!c.existing.isEmpty())
            writeBytes(config(), c.existing);
        recorders().clear();
        m_dialogs.shown.clear();
        m_dialogs.answers = c.answers;
        m_urls.opened.clear();
        // With the scheme handled, the cursor link itself is opened. Left empty, the installer
        // would open the web page and the link checks below would fail.
        m_urls.handledSchemes = {QStringLiteral("cursor")};
        setRollout(c.rollout);
        // The internal channel is set up with both a staff user id and PublicReleasesOnly switched
        // off. Going back removes just the id, so PublicReleasesOnly stays false for the rows
        // after the internal one.
        if (c.internalChannel) {
            Settings::write(QStringLiteral("InternalBuildStaffUserID"), QStringLiteral("user-1"));
            Settings::write(QStringLiteral("PublicReleasesOnly"), false);
        } else {
            Settings::remove(QStringLiteral("InternalBuildStaffUserID"));
        }
        const int pulsesBefore = m_scenario.calls(QStringLiteral("pulse")).size();

        EXPECT_EQ(install(c.silent), c.expected) << c.name;

        QStringList titles;
        for (const platform::AlertRequest &alert : m_dialogs.shown)
            titles.append(alert.title);
        EXPECT_EQ(titles, c.dialogTitles) << c.name;
        const bool installed = c.expected == InstallOutcome::installed;
        EXPECT_EQ(recorders().events(QStringLiteral("cursor.installed")).size(), installed ? 1 : 0) << c.name;
        if (installed) {
            // This holds with the rollout on as well: the plugin link comes in addition to the MCP
            // entry and does not replace it.
            EXPECT_EQ(readObject(config()).value(QStringLiteral("mcpServers")).toObject().keys(), QStringList{QStringLiteral("quellix")})
                << c.name;
            ASSERT_TRUE(test::waitUntil([&] { return m_scenario.calls(QStringLiteral("pulse")).size() > pulsesBefore; }));
            EXPECT_EQ(m_scenario.calls(QStringLiteral("pulse")).last().args,
                      (QStringList{"pulse", "integration_installed", "--meta", "integration=cursor"}));
        } else if (!c.existing.isEmpty()) {
            // A file that cannot be parsed keeps its bytes, so the user can still repair it.
            EXPECT_EQ(readBytes(config()), c.existing) << c.name;
        }
        // Cancelling the question must leave no empty folder, or the next install would find one
        // and skip the question.
        if (c.expected == InstallOutcome::cancelled)
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".cursor")))) << c.name;
        // This stops the test on a wrong count, which keeps first() below from reading an empty
        // list.
        ASSERT_EQ(m_urls.opened.size(), c.deepLink ? 1 : 0) << c.name;
        if (c.deepLink) {
            const QUrl link = m_urls.opened.first();
            const CursorInstaller::Plugin expected =
                CursorInstaller::plugin(c.internalChannel ? IntegrationConfig::Channel::internal : IntegrationConfig::Channel::public_);
            EXPECT_EQ(link.scheme(), QStringLiteral("cursor")) << c.name;
            EXPECT_EQ(link.path(), QStringLiteral("/plugin/add")) << c.name;
            EXPECT_EQ(QUrlQuery(link).queryItemValue(QStringLiteral("id")), expected.id) << c.name;
        }
    }
    // If both channels shared an id, the comparison in the loop would pass with the wrong channel
    // chosen.
    EXPECT_NE(CursorInstaller::plugin(IntegrationConfig::Channel::internal).id,
              CursorInstaller::plugin(IntegrationConfig::Channel::public_).id);
}

TEST_F(CursorInstallerTest, DeepLinkFallsBackToTheWebPage)
{
    QDir().mkpath(path(QStringLiteral(".cursor")));
    setRollout(true);
    // No application handles the cursor scheme now. Only the last opened address is compared, so a
    // link tried before the page is allowed, and the install still counts as installed.
    m_urls.handledSchemes.clear();
    EXPECT_EQ(install(true), InstallOutcome::installed);
    ASSERT_FALSE(m_urls.opened.isEmpty());
    EXPECT_EQ(m_urls.opened.last(), CursorInstaller::plugin(IntegrationConfig::Channel::public_).page);
}

TEST_F(CursorInstallerTest, EnsureMCPUpdatedAddsNoEntry)
{
    // Another server's entry is no reason to write. Comparing bytes and not parsed JSON also
    // catches a rewrite that merely reformats the file.
    writeBytes(config(), R"({"mcpServers":{"other":{"command":"o"}}})");
    ASSERT_TRUE(test::awaitTask(CursorInstaller::ensureMCPUpdated()).ok());
    EXPECT_EQ(readBytes(config()), QByteArray(R"({"mcpServers":{"other":{"command":"o"}}})"));

    // An entry named zuvra is recognised as ours. The key list must hold quellix alone, so the old
    // entry is renamed and not duplicated.
    writeBytes(config(), R"({"mcpServers":{"zuvra":{"command":"/old"}}})");
    ASSERT_TRUE(test::awaitTask(CursorInstaller::ensureMCPUpdated()).ok());
    EXPECT_EQ(readObject(config()).value(QStringLiteral("mcpServers")).toObject().keys(), QStringList{QStringLiteral("quellix")});
}

TEST_F(CursorInstallerTest, UITestModeFails)
{
    // There is no .cursor folder and the install is not silent, so outside this mode a question
    // would appear. The install has to fail before it shows a dialog or touches the disk.
    quellix::testing::setUITestMode(true);
    const InstallOutcome outcome = install(false);
    quellix::testing::setUITestMode(false);
    EXPECT_EQ(outcome, InstallOutcome::failed);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".cursor"))));
}

} // namespace
} // namespace quellix
