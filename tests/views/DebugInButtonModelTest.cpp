// The "Debug in" model: which agent goes first, what each click starts, copies or opens, the
// feedback and its 3-second reset, the island's dropdowns, the folder asked for first, and the
// analytics events with their properties. Terminals are fake programs on PATH.

#include "ViewFixtures.h"
#include "base/AgentPreference.h"
#include "base/HomeDirectory.h"
#include "base/LoggerFactory.h"
#include "base/Settings.h"
#include "base/TerminalPreference.h"
#include "base/testing/TestSeams.h"
#include "integrations/TerminalLauncher.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/AwaitTask.h"
#include "views/DebugInButtonModel.h"
#include "views/WorkspaceDirectoryPicker.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using Agent = DebugInIntegration;
using Menu = DebugInButtonModel::DebugMenu;

namespace {

// Keeps events in the order they arrive, so a test can compare the whole list and thereby also
// prove that nothing else was tracked. The event's name comes from the "event_name" property, not
// from the first argument.
class RecordingAnalytics final : public AnalyticsSink {
public:
    void track(const QString &, const QVariantMap &properties) override
    {
        // take() reads the name and removes it from this copy, so the name does not turn up again
        // among the compared properties.
        QVariantMap own = properties;
        const QString name = own.take(QStringLiteral("event_name")).toString();
        // These would differ by machine or repeat in each expectation, so they are dropped and the
        // expected maps hold just what the event itself adds.
        for (const char *common : {"type", "device_id", "app_version", "user_id"})
            own.remove(QString::fromLatin1(common));
        events.append({name, own});
    }
    void identify(const QString &, const QVariantMap &) override {}
    void flush() override {}
    QList<std::pair<QString, QVariantMap>> events;
};

using Tracked = std::pair<QString, QVariantMap>;

// Runs the model against a temporary home, a PATH of one folder that starts empty, a clock moved
// by hand and fakes for dialogs and links. What a test does not install or store is therefore
// absent: no terminal, no folder, no last used agent.
class DebugInModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quellix::testing::installLoggerSinks(analytics, nullptr);
        // A known text, so a test can prove that a launch left the clipboard alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The newline and the trailing space are deliberate input: the link test expects them
        // folded into "Database outage".
        incident = makeIncident("i1", makeStatus("st", "Active"), QStringLiteral("Database\noutage "));
        incident.reference = QStringLiteral("INC-42");
        model->onCollapse = [this] { ++collapses; };
        // The grace is a static setting, so it would carry over into other tests if TearDown did
        // not put kStartGrace back.
        TerminalLauncher::setStartGraceForTesting(30s);
    }
    void TearDown() override
    {
        // The sinks, the grace and the window opener outlive the fixture. The opener matters most:
        // the nudge test sets one that captures its locals by reference, and a call after that
        // test would write to dead variables.
        quellix::testing::installLoggerSinks(nullptr, nullptr);
        TerminalLauncher::setStartGraceForTesting(TerminalLauncher::kStartGrace);
        DebugInButtonModel::setIntegrationsWindowOpener({});
    }

    // The desktop's terminal, a fake that records that it ran and ends with `status`.
    void installTerminal(int status)
    {
        // The script writes its arguments, each ended by a NUL, to the file "terminal" in
        // FAKE_RECORDS, which is m_bin as well. Its existence proves the run. The exit status then
        // decides the outcome: 0 counts as launched, 3 makes the model fall back to copying.
        writeTestFile(m_bin.path() + "/x-terminal-emulator",
                    "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$FAKE_RECORDS/terminal\"\nexit " + QByteArray::number(status) + "\n",
                      true);
    }
    void storeTerminalAndFolder()
    {
        // Both are needed for a launch: with a terminal but no folder the model asks for the
        // folder first.
        TerminalPreference::setPreferred(TerminalApp::terminal);
        TerminalPreference::setWorkingDirectory(m_bin.path());
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    // The recorded events of one name, in order, for tests where the other events do not matter.
    // It is empty if there are none, so check that before calling first().
    QList<Tracked> named(const QString &name) const
    {
        QList<Tracked> out;
        for (const Tracked &e : analytics->events)
            if (e.first == name)
                out.append(e);
        return out;
    }
    // Lets an expected event be written as one expression. The result is a map, so the order of
    // the pairs does not affect a comparison, and a repeated key keeps its last value.
    QVariantMap props(std::initializer_list<std::pair<QString, QVariant>> list) const
    {
        QVariantMap map;
        for (const auto &[k, v] : list)
            map.insert(k, v);
        return map;
    }

    ScopedTempHome home;
    QTemporaryDir m_bin;
    // Members are initialised in the order of their declaration, so m_bin has to stay above these
    // two lines, which read its path.
    ScopedEnvironmentVariable m_path{"PATH", QFile::encodeName(m_bin.path())};
    ScopedEnvironmentVariable m_records{"FAKE_RECORDS", QFile::encodeName(m_bin.path())};
    // Shared with the logger, while this handle lets the test read what was recorded.
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Time passes for the model's feedback only through advance(), so its 3 seconds are tested to
    // the millisecond without waiting.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<DebugInButtonModel> model = std::make_shared<DebugInButtonModel>(timers);
    FakeDialogs dialogs;
    FakeUrlOpener urls;
    Incident incident;
    int collapses = 0;
};

} // namespace

// No terminal is stored and none is on PATH, so the primary tap ends in a copy.
TEST_F(DebugInModelTest, WithoutATerminalThePromptIsCopiedForThreeSeconds)
{
    // The last argument picks the look: false is the island, true the native one.
    model->handlePrimaryTap(Agent::claudeCode, incident, false);

    EXPECT_TRUE(model->showCopied());
    EXPECT_EQ(model->copiedFeedback(), DebugInButtonModel::copiedText);
    EXPECT_TRUE(model->feedbackShowsCheck());
    // The prompt alone, never the command line.
    EXPECT_EQ(clipboard(), "/quellix INC-42");
    // The tap also stores the agent, and the dropdown lists the one used last first.
    EXPECT_EQ(AgentPreference::lastUsed(), Agent::claudeCode);
    // The whole list is compared, so the order counts: the start is tracked before the copy.
    EXPECT_EQ(analytics->events,
              (QList<Tracked>{{"debug.started", props({{"agent", "claude_code"}, {"incident_id", "i1"}})},
                            {"claudecode.command_copied", props({{"incident_id", "i1"}})}}));
    EXPECT_EQ(collapses, 0);

    // 2999 ms + 1 ms = 3000 ms, so the limit is tested from both sides.
    timers->advance(2999ms);
    EXPECT_TRUE(model->showCopied());
    timers->advance(1ms);
    EXPECT_FALSE(model->showCopied());
}

// The counterpart of the copy: the surface closes, the clipboard stays as it was and
// "terminal.launched" takes the place of the copy event.
TEST_F(DebugInModelTest, ALaunchedTerminalEndsTheFeedbackAndClosesTheSurface)
{
    installTerminal(0);
    storeTerminalAndFolder();
    model->launchAgent(Agent::codex, incident);

    EXPECT_EQ(model->copiedFeedback(), QStringLiteral("Opening in System terminal…"));
    EXPECT_FALSE(model->feedbackShowsCheck());
    EXPECT_TRUE(model->showCopied());
    // The manual clock is never advanced here, so the feedback can end only through the result of
    // the launch. The fake terminal is a real process, and the 2 minutes are an upper bound, not a
    // delay.
    ASSERT_TRUE(waitUntil([&] { return !model->showCopied(); }, 2min));
    EXPECT_TRUE(QFile::exists(m_bin.path() + "/terminal"));
    EXPECT_EQ(collapses, 1);
    EXPECT_EQ(clipboard(), "before");
    EXPECT_EQ(analytics->events,
              (QList<Tracked>{{"debug.started", props({{"agent", "codex"}, {"incident_id", "i1"}})},
                            {"terminal.launched",
                             props({{"agent", "codex"}, {"incident_id", "i1"}, {"terminal", "System terminal"}})}}));
}

// The script exits with 3, so the attempt starts like a launch and then turns into a copy, with
// the surface left open.
TEST_F(DebugInModelTest, AFailedLaunchFallsBackToTheClipboard)
{
    installTerminal(3);
    storeTerminalAndFolder();
    model->handlePrimaryTap(Agent::codex, incident, true);

    EXPECT_EQ(model->copiedFeedback(), QStringLiteral("Opening in System terminal…"));
    EXPECT_FALSE(model->feedbackShowsCheck());
    // showCopied() is true both while opening and after the fallback, so the check mark is what
    // tells the two states apart.
    ASSERT_TRUE(waitUntil([&] { return model->feedbackShowsCheck(); }, 2min));
    EXPECT_EQ(model->copiedFeedback(), DebugInButtonModel::copiedText);
    EXPECT_TRUE(model->showCopied());
    // Codex takes its prompt with a leading "$", Claude Code with a "/".
    EXPECT_EQ(clipboard(), "$quellix INC-42");
    EXPECT_EQ(collapses, 0);
    EXPECT_EQ(named("codex.command_copied"), (QList<Tracked>{{"codex.command_copied", props({{"incident_id", "i1"}})}}));
    EXPECT_TRUE(named("terminal.launched").isEmpty());
    // The clock has stood still until now, so the copy's full 3 seconds pass in this one step.
    timers->advance(3s);
    EXPECT_FALSE(model->showCopied());
}

// A second copy replaces the clipboard but does not restart the countdown: at 2 s + 1 s = 3 s the
// feedback ends, although the second copy is just one second old.
TEST_F(DebugInModelTest, TheFirstOfTwoCopiesEndsTheFeedback)
{
    model->copyCommand(Agent::claudeCode, incident);
    EXPECT_TRUE(model->showCopied());
    EXPECT_EQ(clipboard(), "/quellix INC-42");
    EXPECT_TRUE(named("debug.started").isEmpty()) << "copying starts no debugging";
    timers->advance(2s);
    model->copyCommand(Agent::codex, incident);
    EXPECT_EQ(clipboard(), "$quellix INC-42");
    timers->advance(1s);
    EXPECT_FALSE(model->showCopied()) << "3 s after the first copy";
    EXPECT_EQ(analytics->events.size(), 2);
    model->copyCommand(Agent::cursor, incident);
    EXPECT_EQ(clipboard(), "$quellix INC-42") << "Cursor has no command";
}

// A terminal is stored but no folder, which is the state that makes the model ask. How it asks
// depends on the look: the island opens a dropdown, the native look opens the chooser.
TEST_F(DebugInModelTest, ATerminalAgentWithoutAFolderAsksForOneFirst)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    installTerminal(0);

    // Island look: the "Set default directory" dropdown, toggled by the primary half.
    model->handlePrimaryTap(Agent::claudeCode, incident, false);
    EXPECT_EQ(model->openMenu(), Menu::chooseDirectory);
    model->handlePrimaryTap(Agent::claudeCode, incident, false);
    EXPECT_EQ(model->openMenu(), std::nullopt);
    // Asking is not a start: neither opening nor closing this dropdown is tracked.
    EXPECT_TRUE(analytics->events.isEmpty());

    // Native look: the chooser at once; cancelling does nothing.
    model->handlePrimaryTap(Agent::claudeCode, incident, true);
    // Runs what the tap may have left in the event queue before the requests are counted.
    QCoreApplication::processEvents();
    // No answer was given to the fake, which stands for a cancelled chooser.
    ASSERT_EQ(dialogs.directoryRequests.size(), 1);
    EXPECT_EQ(dialogs.directoryRequests.first().prompt, "Choose");
    EXPECT_EQ(dialogs.directoryRequests.first().message, "Choose the directory to open terminals in");
    // Nothing stored: it opens in the home folder.
    EXPECT_EQ(dialogs.directoryRequests.first().initialPath, HomeDirectory::real());
    EXPECT_FALSE(TerminalPreference::workingDirectory());
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_FALSE(model->showCopied());

    // A dropdown or menu choice asks too; a chosen folder is stored and the agent starts in it.
    dialogs.directoryAnswers = {m_bin.path()};
    model->launchAgent(Agent::codex, incident);
    QCoreApplication::processEvents();
    // Two in all: the cancelled request above and the answered one.
    EXPECT_EQ(dialogs.directoryRequests.size(), 2);
    EXPECT_EQ(TerminalPreference::workingDirectory(), m_bin.path());
    ASSERT_TRUE(waitUntil([&] { return !named("terminal.launched").isEmpty(); }, 2min));

    // Agents without a terminal never ask.
    model->handlePrimaryTap(Agent::cursor, incident, true);
    // Still two, although this tap used the native look, which asked at once for Claude Code.
    EXPECT_EQ(dialogs.directoryRequests.size(), 2);
}

// Codex was used last, so it is the primary agent although Claude Code is installed too. The item
// has to start that agent, not the first one in the fixed order.
TEST_F(DebugInModelTest, TheChooseDirectoryItemStartsThePrimaryAgent)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    installTerminal(0);
    AgentPreference::setLastUsed(Agent::codex);
    model->setCurrentIncident(incident);
    model->setOpenMenu(Menu::chooseDirectory);
    // The four flags stand for Claude Code, Claude Desktop, Codex and Cursor, in that order. The
    // last argument is what "Manage workspace" would call, which this menu does not offer.
    const auto sections =
        model->dropdownSections(Menu::chooseDirectory, InstalledAgents{true, false, true, false}, [] {});
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].id, "choose-directory");
    EXPECT_EQ(sections[0].header, std::nullopt);
    ASSERT_EQ(sections[0].items.size(), 1);
    EXPECT_EQ(sections[0].items[0].id, "choose-directory");
    EXPECT_EQ(sections[0].items[0].title, "Set default directory");
    EXPECT_EQ(sections[0].items[0].leadingIcon, DropdownIcon::system("folder"));

    dialogs.directoryAnswers = {m_bin.path()};
    // The menu is closed by the time action() returns. The answered chooser, the stored folder and
    // the launch follow, which is why events are processed and the launch is waited for.
    sections[0].items[0].action();
    EXPECT_EQ(model->openMenu(), std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return !named("terminal.launched").isEmpty(); }, 2min));
    EXPECT_EQ(named("debug.started").first().second.value("agent"), "codex");
}

// Claude Desktop and Cursor are opened by a link instead of a terminal, so nothing is copied and
// no feedback shows. The stored folder travels inside the Claude Desktop link.
TEST_F(DebugInModelTest, LinksOpenThroughTheDesktop)
{
    urls.handledSchemes = {"claude", "cursor"};
    TerminalPreference::setWorkingDirectory(QStringLiteral("/home/me/api"));

    model->launchAgent(Agent::claudeDesktop, incident);
    ASSERT_EQ(urls.opened.size(), 1);
    const QUrl desktop = urls.opened.first();
    EXPECT_EQ(desktop.scheme(), "claude");
    EXPECT_EQ(desktop.host(), "code");
    // The link's prompt adds the incident's name in brackets, folded to one line, whereas the
    // copied prompt has the reference alone. Full decoding undoes the percent encoding of the
    // spaces and slashes.
    EXPECT_EQ(QUrlQuery(desktop).queryItemValue("q", QUrl::FullyDecoded), "/quellix INC-42 (Database outage)");
    EXPECT_EQ(QUrlQuery(desktop).queryItemValue("folder", QUrl::FullyDecoded), "/home/me/api");
    EXPECT_EQ(collapses, 1);

    model->handlePrimaryTap(Agent::cursor, incident, false);
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[1].scheme(), "cursor");
    EXPECT_EQ(urls.opened[1].path(), "/prompt");
    EXPECT_EQ(collapses, 1) << "Cursor leaves the surface open";
    EXPECT_EQ(AgentPreference::lastUsed(), Agent::cursor);
    EXPECT_FALSE(model->showCopied());
    EXPECT_EQ(analytics->events,
              (QList<Tracked>{{"debug.started", props({{"agent", "claude_desktop"}, {"incident_id", "i1"}})},
                            {"claude_desktop.debug_opened", props({{"incident_id", "i1"}})},
                            {"debug.started", props({{"agent", "cursor"}, {"incident_id", "i1"}})},
                            {"cursor.debug_opened", props({{"incident_id", "i1"}})}}));
}

// Walks a table of installed agents and the agent used last. Copying is offered for terminal
// agents only: one gives a plain "Copy command", two give a headed list, none gives no copy
// section. The agent used last leads both lists, and the workspace section closes every menu.
TEST_F(DebugInModelTest, TheAgentsDropdownSections)
{
    // Holds just what the table compares; isSelected and isEnabled are the same for all rows and
    // are checked in the loop.
    struct Item {
        QString id, title;
        std::optional<DropdownIcon> icon;
    };
    struct Section {
        QString id;
        std::optional<QString> header;
        QList<Item> items;
    };
    const Item workspace{"set-workspace", "Manage workspace", DropdownIcon::templateImage("terminal-code")};
    const Section workspaceSection{"workspace", std::nullopt, {workspace}};
    const struct {
        const char *name;
        InstalledAgents agents;
        std::optional<Agent> lastUsed;
        QList<Section> expected;
    } cases[] = {
        {"none", {}, std::nullopt, {workspaceSection}},
        {"Claude Desktop and Cursor", {false, true, false, true}, std::nullopt,
         {{"main", "Debug in",
           {{"debug-Claude Desktop", "Claude Desktop", DropdownIcon::original("claude-code")},
            {"debug-Cursor", "Cursor", DropdownIcon::templateImage("cursor")}}},
          workspaceSection}},
        {"one terminal agent", {true, false, false, false}, std::nullopt,
         {{"main", "Debug in", {{"debug-Claude Code", "Claude Code", DropdownIcon::original("claude-code")}}},
          {"copy", std::nullopt, {{"copy", "Copy command", DropdownIcon::templateImage("copy")}}},
          workspaceSection}},
        {"two terminal agents, Codex used last", {true, false, true, false}, Agent::codex,
         {{"main", "Debug in",
           {{"debug-Codex", "Codex", DropdownIcon::templateImage("codex")},
            {"debug-Claude Code", "Claude Code", DropdownIcon::original("claude-code")}}},
          {"copy", "Copy command for",
           {{"copy-Codex", "Codex", DropdownIcon::templateImage("codex")},
            {"copy-Claude Code", "Claude Code", DropdownIcon::original("claude-code")}}},
          workspaceSection}},
    };
    model->setCurrentIncident(incident);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, even to nothing, so that no row inherits the choice of the one before.
        AgentPreference::setLastUsed(c.lastUsed);
        const auto sections = model->dropdownSections(Menu::main, c.agents, {});
        // A fatal check, because the loop below indexes both lists by the same position.
        ASSERT_EQ(sections.size(), c.expected.size());
        for (qsizetype s = 0; s < sections.size(); ++s) {
            EXPECT_EQ(sections[s].id, c.expected[s].id);
            EXPECT_EQ(sections[s].header, c.expected[s].header);
            ASSERT_EQ(sections[s].items.size(), c.expected[s].items.size());
            for (qsizetype i = 0; i < sections[s].items.size(); ++i) {
                EXPECT_EQ(sections[s].items[i].id, c.expected[s].items[i].id);
                EXPECT_EQ(sections[s].items[i].title, c.expected[s].items[i].title);
                EXPECT_EQ(sections[s].items[i].leadingIcon, c.expected[s].items[i].icon);
                EXPECT_FALSE(sections[s].items[i].isSelected);
                EXPECT_TRUE(sections[s].items[i].isEnabled);
            }
        }
    }
    // With no incident there is nothing to debug: the menu is empty, the workspace section
    // included, even with all four agents installed.
    model->setCurrentIncident(std::nullopt);
    EXPECT_TRUE(model->dropdownSections(Menu::main, {true, true, true, true}, {}).isEmpty());
}

// The sections are built once and their actions called later, each after the menu was opened
// again. Section 0 starts agents, section 1 copies and section 2 holds the workspace item.
TEST_F(DebugInModelTest, DropdownItemsCloseTheMenuThenAct)
{
    model->setCurrentIncident(incident);
    int workspaceShown = 0;
    auto sections = model->dropdownSections(Menu::main, InstalledAgents{true, false, true, false},
                                            [&] { ++workspaceShown; });
    ASSERT_EQ(sections.size(), 3);

    model->toggleAgentsMenu();
    EXPECT_EQ(model->openMenu(), Menu::main);
    sections[1].items[1].action(); // copy for Codex
    EXPECT_EQ(model->openMenu(), std::nullopt);
    EXPECT_EQ(clipboard(), "$quellix INC-42");

    model->toggleAgentsMenu();
    sections[2].items[0].action(); // "Manage workspace"
    EXPECT_EQ(model->openMenu(), std::nullopt);
    EXPECT_EQ(workspaceShown, 1);

    model->toggleAgentsMenu();
    sections[0].items[0].action(); // "Claude Code", no terminal stored: copied
    EXPECT_EQ(model->openMenu(), std::nullopt);
    EXPECT_EQ(clipboard(), "/quellix INC-42");

    // Three openings, each followed by the events of the chosen item. Closing the menu through an
    // item adds no event of its own.
    EXPECT_EQ(analytics->events,
              (QList<Tracked>{{"debug_menu.opened", props({{"incident_id", "i1"}})},
                            {"codex.command_copied", props({{"incident_id", "i1"}})},
                            {"debug_menu.opened", props({{"incident_id", "i1"}})},
                            {"debug_menu.workspace_set_clicked", props({{"incident_id", "i1"}})},
                            {"debug_menu.opened", props({{"incident_id", "i1"}})},
                            {"debug.started", props({{"agent", "claude_code"}, {"incident_id", "i1"}})},
                            {"claudecode.command_copied", props({{"incident_id", "i1"}})}}));

    // An item of a model that is gone does nothing.
    auto orphan = model->dropdownSections(Menu::main, InstalledAgents{true, false, false, false}, {});
    // Drops the test's reference to the model while the item lives on, so an item must neither
    // keep the model alive nor use it without checking that it still exists.
    model.reset();
    orphan[0].items[0].action();
    EXPECT_EQ(clipboard(), "/quellix INC-42");
}

// Without an incident the menu still opens and closes, just untracked.
TEST_F(DebugInModelTest, TheChevronTogglesTheAgentsMenuAndTracksOnlyOpening)
{
    model->toggleAgentsMenu();
    EXPECT_EQ(model->openMenu(), Menu::main);
    EXPECT_TRUE(analytics->events.isEmpty()) << "no incident on screen: nothing tracked";
    model->toggleAgentsMenu();
    EXPECT_EQ(model->openMenu(), std::nullopt);

    model->setCurrentIncident(incident);
    model->setOpenMenu(Menu::chooseDirectory);
    // From the folder dropdown the chevron switches to the agents menu instead of closing, and
    // that counts as an opening. The next toggle closes it, which leaves one event.
    model->toggleAgentsMenu();
    EXPECT_EQ(model->openMenu(), Menu::main);
    model->toggleAgentsMenu();
    EXPECT_EQ(analytics->events, (QList<Tracked>{{"debug_menu.opened", props({{"incident_id", "i1"}})}}));
}

// The first call has no opener, so neither callback runs, yet the click is tracked; hence the two
// equal events at the end.
TEST_F(DebugInModelTest, TheNudgeOpensTheIntegrationsWindowAndReopensTheSurface)
{
    int collapsed = 0;
    int reopened = 0;
    std::function<void()> dismiss;
    model->openInstallWindow(incident, nullptr, [&] { ++collapsed; }, [&] { ++reopened; });
    EXPECT_EQ(collapsed, 0) << "no window to open: the surface stays";

    // Stores the dismiss callback instead of showing a window, so the test decides when the window
    // closes. The surface collapses on opening and comes back only after dismiss().
    DebugInButtonModel::setIntegrationsWindowOpener(
        [&](IntegrationState *, std::function<void()> onDismiss) { dismiss = std::move(onDismiss); });
    model->openInstallWindow(incident, nullptr, [&] { ++collapsed; }, [&] { ++reopened; });
    EXPECT_EQ(collapsed, 1);
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(reopened, 0);
    dismiss();
    EXPECT_EQ(reopened, 1);
    const Tracked nudge{"integration.nudge_clicked", props({{"incident_id", "i1"}, {"integration", "false_door"}})};
    EXPECT_EQ(analytics->events, (QList<Tracked>{nudge, nudge}));
}

// The middle comes from the screen and the height from the island. In the first row x is 960 - 300
// = 660 and y is 0 + 300 + 16 = 316. In the second the screen starts at 1920, so x is 1920 + 1280
// - 300 = 2900. In the third the island sits far left, yet x is 200, the middle of the 1000-wide
// screen for an odd width of 601; y is 24 + 76 + 16 = 116.
TEST(WorkspaceDirectoryPicker, SitsSixteenPointsBelowTheIslandCentredOnItsScreen)
{
    const struct {
        QSize size;
        QRect island;
        QRect screen;
        QPoint expected;
    } cases[] = {
        {{600, 400}, {400, 0, 1120, 300}, {0, 0, 1920, 1080}, {660, 316}},
        {{600, 400}, {2320, 0, 1120, 120}, {1920, 0, 2560, 1440}, {2900, 136}},
        {{601, 400}, {0, 24, 100, 76}, {0, 0, 1000, 800}, {200, 116}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WorkspaceDirectoryPicker::positionBelowIsland(c.size, c.island, c.screen), c.expected);
}
