// The settings pages as widgets: the workspace panel's writes, events and confirmation, the
// island's open-target chooser, the display choice moving the island, the test card, the update
// channel switch, the menus' rows and footer, and a screenshot of each page in both looks.

#include "SettingsTestSupport.h"

#include "base/AppInfo.h"

#include "base/DisplayPreference.h"
#include "base/LaunchAtLoginManager.h"
#include "base/NotificationPreference.h"
#include "base/PreReleaseUpdatesPreference.h"
#include "base/Settings.h"
#include "base/TerminalPreference.h"
#include "design/ButtonStyles.h"
#include "design/Dropdown.h"
#include "design/Look.h"
#include "design/MenuRow.h"
#include "design/MenuToggleRow.h"
#include "design/NoticeBannerView.h"
#include "design/Painting.h"
#include "design/Typography.h"
#include "design/StyledLabel.h"
#include "integrations-ui/MCPHelpView.h"
#include "island/IslandView.h"
#include "island/IslandViewModel.h"
#include "island/IslandWindowController.h"
#include "settings/DisplaySelectionView.h"
#include "settings/MenuConfiguration.h"
#include "settings/SettingsMenuView.h"
#include "settings/SettingsRows.h"
#include "settings/SettingsScreens.h"
#include "settings/TerminalSettingsView.h"
#include "settings/TestNotificationView.h"
#include "settings/UpdateSettingsView.h"
#include "settings/WorkspaceSettingsModel.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationHandler.h"
#include "support/Contrast.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QScopeGuard>
#include <cmath>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// Drives the settings pages as live widgets and checks what they store, which events they send and
// what they show. One fixture covers the workspace panel and its model, one builds a whole island
// controller and opens pages through its view model, and one covers the menus and the remaining
// pages. Time is a manual timer source that a test advances itself, and pending events are run
// where a change travels through the event loop. Clicks go through this helper, which hits the
// widget's centre; its null check fails the test but returns from the helper alone, so callers
// assert first where they go on using the widget.
void clickWidget(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// ---- workspace panel --------------------------------------------------------------------------

class WorkspacePanel : public ::testing::Test {
protected:
    // Filled before a panel or model exists. The tests count on this set: three rows, with Ghostty
    // at index 1 and kitty at index 2.
    WorkspacePanel()
    {
        // Installed: the desktop's terminal, Ghostty and kitty.
        executables.installed = {{QStringLiteral("xterm"), QStringLiteral("/usr/bin/xterm")},
                                 {QStringLiteral("ghostty"), QStringLiteral("/usr/bin/ghostty")},
                                 {QStringLiteral("kitty"), QStringLiteral("/usr/bin/kitty")}};
    }
    // Builds the model alone, with a chooser that notes the folder it was opened on and then
    // answers at once with `nextFolder`, or keeps the answer for later when `holdAnswer` is set.
    std::unique_ptr<WorkspaceSettingsModel> makeModel()
    {
        return std::make_unique<WorkspaceSettingsModel>(
            [this](const std::optional<QString> &initial, WorkspaceSettingsModel::DirectoryAnswer answered) {
                // A missing start folder is noted as "(none)", so that the list gains one entry
                // per opening either way.
                askedWith << initial.value_or(QStringLiteral("(none)"));
                if (holdAnswer)
                    openChooser = std::move(answered);
                else
                    answered(nextFolder);
            },
            timers);
    }
    // The same chooser for tests that build the whole panel, without noting the start folder. The
    // lambda captures the fixture, so a panel made from it must not outlive the test.
    SettingsEnvironment environment()
    {
        SettingsEnvironment env;
        env.timers = timers;
        env.chooseDirectory = [this](const std::optional<QString> &, SettingsEnvironment::DirectoryAnswer answered) {
            if (holdAnswer)
                openChooser = std::move(answered);
            else
                answered(nextFolder);
        };
        return env;
    }

    // Declared first, so it is set up before the members below and torn down after them.
    ScopedTempHome home;
    // Installs its recording sink on construction and removes it on destruction, so events land
    // here for the whole life of the fixture.
    ScopedTracking tracking;
    FakeExecutables executables;
    // Shared by models and panels; the 800 ms confirmation runs out through advance() and not
    // through real waiting.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    // The answer of the next chooser; nullopt stands for a cancel.
    std::optional<QString> nextFolder;
    QStringList askedWith;
    // The chooser stays open until the test answers through `openChooser`.
    bool holdAnswer = false;
    // Empty until a chooser is opened with `holdAnswer` on, which is how a test can tell that a
    // click opened one.
    SettingsEnvironment::DirectoryAnswer openChooser;
};

TEST_F(WorkspacePanel, nothingStoredThenTurningOnStoresTheSystemTerminal)
{
    auto model = makeModel();
    EXPECT_FALSE(model->autoOpen());
    EXPECT_EQ(model->footerText(), WorkspaceSettingsModel::idleFooterText);
    model->setAutoOpen(true);
    EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), QStringLiteral("com.apple.Terminal"));
    // One event for one action: storing the system terminal on the way does not also send a
    // terminal_changed.
    EXPECT_EQ(tracking->names(), QStringList{"workspace_settings.auto_open_toggled"});
    EXPECT_EQ(tracking->property("workspace_settings.auto_open_toggled", "enabled"), true);
    EXPECT_EQ(model->selectedTerminal(), TerminalApp(TerminalApp::terminal));
    // This terminal has no tabs, so there is no window-or-tab choice to offer.
    EXPECT_FALSE(model->showsOpenTarget());
    EXPECT_EQ(WorkspaceSettingsModel::directoryLabel(), QStringLiteral("-"));
    EXPECT_EQ(model->footerText(), QStringLiteral("Changes saved"));
    // Checks both sides of the limit: the confirmation still stands at 799 ms and is gone at 800
    // ms.
    timers->advance(799ms);
    EXPECT_EQ(model->footerText(), QStringLiteral("Changes saved"));
    timers->advance(1ms);
    EXPECT_EQ(model->footerText(), WorkspaceSettingsModel::idleFooterText);
}

TEST_F(WorkspacePanel, eachChangeIsStoredWithItsEventAndRestartsTheConfirmation)
{
    // Stored before the model is made, so that it starts from these values and reports none of
    // them as a change.
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    TerminalPreference::setWorkingDirectory(QStringLiteral("/opt/a"));
    TerminalPreference::setOpenTarget(TerminalPreference::OpenTarget::tab);
    // The folder label shortens paths under the home folder, so HOME has to point at the temporary
    // home the folder below lies in.
    const ScopedEnvironmentVariable sessionHome("HOME", home.home().toUtf8());
    auto model = makeModel();
    // No separate switch was stored: having a preferred terminal is what makes auto-open read as
    // on.
    EXPECT_TRUE(model->autoOpen());
    EXPECT_TRUE(model->showsOpenTarget());
    EXPECT_EQ(model->openTarget(), TerminalPreference::OpenTarget::tab);

    // Terminal without tabs: the target falls back to a window, and both changes are announced.
    model->selectTerminal(TerminalApp::kitty);
    // The changed target is announced through the event loop, so pending events run before the
    // events are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), QStringLiteral("net.kovidgoyal.kitty"));
    EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::window);
    EXPECT_FALSE(model->showsOpenTarget());
    // Asks whether the event is there and not where, since choosing kitty sends two events and
    // their order is not fixed here.
    EXPECT_TRUE(tracking->names().contains("workspace_settings.terminal_changed"));
    EXPECT_EQ(tracking->property("workspace_settings.terminal_changed", "terminal"), QStringLiteral("kitty"));
    EXPECT_EQ(tracking->property("workspace_settings.open_target_changed", "target"), QStringLiteral("window"));

    // 0.5 s later a folder: the confirmation lasts until 0.8 s after this second change.
    timers->advance(500ms);
    nextFolder = home.path(QStringLiteral("src/team/api/server"));
    model->chooseWorkingDirectory();
    // The chooser opens on the folder stored so far.
    EXPECT_EQ(askedWith, QStringList{"/opt/a"});
    EXPECT_EQ(TerminalPreference::workingDirectory(), nextFolder);
    EXPECT_EQ(tracking->names().last(), QStringLiteral("workspace_settings.directory_changed"));
    // The home folder becomes "~", the last two folders stay and those between collapse:
    // src/team/api/server shows as "~/…/api/server".
    EXPECT_EQ(WorkspaceSettingsModel::directoryLabel(), QStringLiteral("~/\u2026/api/server"));
    // The folder was chosen at 500 ms, so the confirmation is due to end at 1300 ms. This step
    // reaches 1200 ms, where a timer left over from the first change would already have ended it
    // at 800 ms.
    timers->advance(700ms);
    EXPECT_TRUE(model->showSaved()) << "1.2 s after the first change, 0.7 s after the second";
    timers->advance(100ms);
    EXPECT_FALSE(model->showSaved());

    // Back to a terminal with tabs, and the target chosen from the list.
    model->selectTerminal(TerminalApp::ghostty);
    EXPECT_TRUE(model->showsOpenTarget());
    // The target fell back to a window with kitty and stays so on return, which makes the tab a
    // real change that sends its own event.
    model->chooseOpenTarget(TerminalPreference::OpenTarget::tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::tab);
    EXPECT_EQ(tracking->property("workspace_settings.open_target_changed", "target"), QStringLiteral("tab"));

    // The four kinds of event, nothing else.
    QStringList kinds = tracking->names();
    // The target event was sent once for the window and once for the tab, so repeats are dropped,
    // and sorting makes the order irrelevant. No auto_open_toggled appears, as auto-open was on
    // from the start.
    kinds.removeDuplicates();
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"workspace_settings.directory_changed", "workspace_settings.open_target_changed",
                                  "workspace_settings.terminal_changed"}));
}

TEST_F(WorkspacePanel, aCancelledChooserAndAnUnchangedTargetChangeNothing)
{
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    auto model = makeModel();
    // With no folder set the chooser answers nullopt, which is a cancel.
    nextFolder.reset();
    model->chooseWorkingDirectory();
    EXPECT_EQ(askedWith, QStringList{"(none)"});
    model->chooseOpenTarget(TerminalPreference::OpenTarget::window); // already the target read
    // Runs pending events first, so that an event sent late would still be caught by the check for
    // none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tracking->names().isEmpty());
    EXPECT_FALSE(model->showSaved());
    EXPECT_EQ(TerminalPreference::workingDirectory(), std::nullopt);
}

// The chooser is answered after the panel that opened it is gone (its surface closed, or
// rebuilt the page): the folder is still stored and tracked, and the next panel confirms it;
// a cancel after the panel is gone leaves the next panel quiet.
TEST_F(WorkspacePanel, aFolderChosenAfterThePanelWentIsStoredAndConfirmedByTheNextPanel)
{
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    // Keeps the chooser open across the destruction of its panel.
    holdAnswer = true;
    for (const Look look : {Look::custom, Look::native}) {
        SCOPED_TRACE(look == Look::custom ? "island" : "menu-bar panel");
        // The recorder lives as long as the fixture, so the second look starts from an empty list
        // and can check for exactly one event.
        tracking->tracked.clear();
        // A different folder per look, so that the second round cannot pass on the value the first
        // one stored.
        const QString folder = home.path(look == Look::custom ? QStringLiteral("island") : QStringLiteral("panel"));
        // The island look is built with a flag binding for its open-target chooser, the native
        // look without one.
        auto panel = std::make_unique<TerminalSettingsView>(
            look == Look::custom ? std::optional<FlagBinding>(FlagBinding{}) : std::nullopt, look, environment());
        panel->show();
        clickWidget(panel->directoryRow());
        ASSERT_TRUE(openChooser) << "the directory row opened no chooser";
        // The panel is destroyed while its chooser is open; the answer that follows must work
        // without touching it.
        panel.reset();
        openChooser(folder);
        // Cleared so that the check in the next round proves a new chooser was opened.
        openChooser = nullptr;
        EXPECT_EQ(TerminalPreference::workingDirectory(), folder);
        EXPECT_EQ(tracking->names(), QStringList{"workspace_settings.directory_changed"});

        TerminalSettingsView next(look == Look::custom ? std::optional<FlagBinding>(FlagBinding{}) : std::nullopt, look,
                                  environment());
        // This panel made no change itself: the confirmation was left waiting by the answer that
        // came after the first panel had gone.
        EXPECT_EQ(next.footerText(), QStringLiteral("Changes saved"));
        EXPECT_EQ(next.model().workingDirectory(), folder);
        // Lets the confirmation run out, which also returns the next round to the idle footer.
        timers->advance(800ms);
        EXPECT_EQ(next.model().footerText(), WorkspaceSettingsModel::idleFooterText);
    }

    auto panel = std::make_unique<TerminalSettingsView>(std::nullopt, Look::native, environment());
    panel->show();
    clickWidget(panel->directoryRow());
    ASSERT_TRUE(openChooser);
    panel.reset();
    // Cleared after the panel has gone, so that an event found below could come from nothing but
    // the cancel or the new panel.
    tracking->tracked.clear();
    openChooser(std::nullopt);
    TerminalSettingsView next(std::nullopt, Look::native, environment());
    EXPECT_EQ(next.footerText(), WorkspaceSettingsModel::idleFooterText);
    EXPECT_TRUE(tracking->names().isEmpty());
}

TEST_F(WorkspacePanel, followsATargetChangedElsewhereWhileShown)
{
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    TerminalSettingsView panel(std::nullopt, Look::native, environment());
    // Another part of the app (the "Debug in" menu) stores a new target.
    TerminalPreference::setOpenTarget(TerminalPreference::OpenTarget::tab);
    // The panel learns of the new target through the event loop. The setter alone was called, so
    // the event and the confirmation checked below are the panel's reaction to the stored value.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.model().openTarget(), TerminalPreference::OpenTarget::tab);
    EXPECT_EQ(tracking->names(), QStringList{"workspace_settings.open_target_changed"});
    EXPECT_EQ(panel.footerText(), QStringLiteral("Changes saved"));
}

TEST_F(WorkspacePanel, turningOffForgetsOnlyTheTerminalAndHidesTheGroup)
{
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    TerminalPreference::setWorkingDirectory(QStringLiteral("/opt/a"));
    TerminalPreference::setOpenTarget(TerminalPreference::OpenTarget::tab);
    for (const Look look : {Look::custom, Look::native}) {
        // The round before ended with auto-open turned off, which forgot the terminal, so it is
        // stored again for this look.
        TerminalPreference::setPreferred(TerminalApp::ghostty);
        TerminalSettingsView panel(look == Look::custom ? std::optional<FlagBinding>(FlagBinding{}) : std::nullopt, look,
                                   environment());
        // isVisible() is false for a child of a window not yet shown, so the panel is shown before
        // its group is checked.
        panel.show();
        EXPECT_TRUE(panel.group()->isVisible());
        EXPECT_TRUE(panel.showsOpenInRow());
        EXPECT_EQ(panel.terminalRows().size(), 3) << "the installed terminals only";
        clickWidget(panel.autoOpenRow());
        EXPECT_FALSE(panel.group()->isVisible()) << "the footer goes with the group";
        // Turning off removes the terminal alone; folder and target stay stored, as the next two
        // checks show.
        EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), std::nullopt);
        EXPECT_EQ(TerminalPreference::workingDirectory(), QStringLiteral("/opt/a"));
        EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::tab);
        EXPECT_EQ(tracking->property("workspace_settings.auto_open_toggled", "enabled"), false);
    }
}

TEST_F(WorkspacePanel, clickingATerminalRowSelectsAndStoresIt)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    for (const Look look : {Look::custom, Look::native}) {
        // Puts back the terminal without tabs, because the round before ended on Ghostty.
        TerminalPreference::setPreferred(TerminalApp::terminal);
        TerminalSettingsView panel(look == Look::custom ? std::optional<FlagBinding>(FlagBinding{}) : std::nullopt, look,
                                   environment());
        panel.show();
        // A terminal without tabs: no "Open in" row on screen.
        EXPECT_FALSE(panel.showsOpenInRow());
        // isVisibleTo() asks whether the row itself is hidden within the panel, whether or not the
        // panel is on screen.
        EXPECT_FALSE(panel.openInRow()->isVisibleTo(&panel));
        clickWidget(panel.terminalRows().at(1)); // Ghostty
        EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), QStringLiteral("com.mitchellh.ghostty"));
        // Choosing a terminal with tabs brings the row back on the open panel, with no rebuild by
        // the test.
        EXPECT_TRUE(panel.showsOpenInRow());
        EXPECT_TRUE(panel.openInRow()->isVisibleTo(&panel));
        EXPECT_EQ(panel.footerText(), QStringLiteral("Changes saved"));
    }
}

TEST_F(WorkspacePanel, theNativeRowsStoreTheirChoice)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    TerminalSettingsView panel(std::nullopt, Look::native, environment());
    panel.show();
    // Picks index 2, where the test above picks index 1, so the clicked row and not a fixed one
    // decides what is stored.
    clickWidget(panel.terminalRows().at(2)); // kitty
    EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), QStringLiteral("net.kovidgoyal.kitty"));
    EXPECT_EQ(panel.footerText(), QStringLiteral("Changes saved"));
}

// ---- the island's workspace page and its chooser -----------------------------------------------

class IslandSettings : public ::testing::Test {
protected:
    // The order matters: the sink, the store, the screens and the sleep bus are in place before
    // the controller is built, since it may use them from its constructor on. The settings pages
    // come last, because they are handed to the view that the controller owns.
    void SetUp() override
    {
        quellix::testing::installLoggerSinks(tracking, nullptr);
        store->configure(incidents, {});
        screens.list = {laptop, external};
        screens.main = laptop;
        // Puts the session bus in the place of the controller's usual one; TearDown() takes the
        // replacement away again.
        IslandWindowController::setSleepBusForTesting(QDBusConnection::sessionBus());
        controller = std::make_unique<IslandWindowController>(laptop, nullptr, nullptr, store, incidents, handler,
                                                              nullptr, warnings, timers);
        SettingsEnvironment env;
        env.timers = timers;
        env.launchAtLogin = &login;
        // The view gets builders that use this environment, so pages opened later share the
        // fixture's timers and login item.
        controller->view()->setSettingsPages(SettingsScreens::islandPages(env));
    }
    void TearDown() override
    {
        // The controller goes first, while the bus and the sink it was built with are still in
        // place.
        controller.reset();
        IslandWindowController::setSleepBusForTesting(std::nullopt);
        quellix::testing::installLoggerSinks(nullptr, nullptr);
    }
    // Valid between SetUp() and TearDown() only, as the controller it dereferences exists just
    // then.
    IslandViewModel &model() const { return *controller->viewModel(); }
    // Opens the island, then calls the given show method on its view model. Each step gets 600 ms
    // of manual time to finish its transition, and pending events run last, so the page can be
    // read on return.
    void openOn(void (IslandViewModel::*show)())
    {
        model().open();
        timers->advance(600ms);
        (model().*show)();
        timers->advance(600ms);
        QCoreApplication::processEvents();
    }

    ScopedTempHome home;
    std::shared_ptr<TrackedEvents> tracking = std::make_shared<TrackedEvents>();
    FakePointerSource pointer;
    FakeScreens screens;
    FakeExecutables executables;
    FakeLoginItem loginItem;
    // Holds on to `loginItem`, so it must stay declared after it: members are built in order and
    // destroyed in reverse.
    LaunchAtLoginManager login{loginItem, [](const QString &) {}};
    // The available area starts at y 32, which leaves a 32 px bar at the top of the screen. The
    // second screen begins at x 1920, right of this one, so an x coordinate is enough to tell
    // which screen the island is on.
    platform::ScreenInfo laptop = FakeScreens::make("eDP-1", "S1", QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048));
    platform::ScreenInfo external =
        FakeScreens::make("HDMI-1", "S2", QRect(1920, 0, 2560, 1440), QRect(1920, 24, 2560, 1416));
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    // Built from `store` and `timers`, which therefore have to be declared above it.
    std::shared_ptr<NotificationHandler> handler =
        NotificationHandler::create(std::make_shared<RecordingEscalationRepository>(), store, timers);
    std::shared_ptr<AppWarningManager> warnings = std::make_shared<AppWarningManager>();
    // Made in SetUp() and not here, because the screens and the bus must be set first.
    std::unique_ptr<IslandWindowController> controller;
};

TEST_F(IslandSettings, theMCPHelpPageShowsTheActiveNoticeAndItsCloseDismissesIt)
{
    PluginNotice notice;
    notice.key = QStringLiteral("conflicting_plugin_key");
    notice.shortName = QStringLiteral("Two MCPs");
    notice.description = QStringLiteral("You have both");
    // The notice is active before the page opens, so the page has to pick it up while it is being
    // built.
    warnings->update({notice});
    ASSERT_EQ(warnings->activeNotices().size(), 1);

    openOn(&IslandViewModel::showMCPHelp);
    auto *help = qobject_cast<MCPHelpView *>(controller->view()->page());
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->banner(), nullptr);
    auto *close = help->banner()->findChild<QAbstractButton *>(QStringLiteral("bannerClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Closing the banner dismisses the notice in the shared manager, not just on this page.
    EXPECT_TRUE(warnings->activeNotices().isEmpty());
}

TEST_F(IslandSettings, theGearShowsTheSettingsMenuWithTheDisplayRowForTwoScreens)
{
    openOn(&IslandViewModel::navigateToMenu);
    auto *menu = qobject_cast<SettingsMenuView *>(controller->view()->page());
    ASSERT_NE(menu, nullptr);
    // The fixture connects two screens, which is when there is a display to choose.
    EXPECT_NE(menu->rowFor(MenuItem::display), nullptr);
    clickWidget(menu->rowFor(MenuItem::terminal));
    QCoreApplication::processEvents();
    EXPECT_EQ(model().contentType().kind(), ContentType::Kind::terminalSettings);
    // The click replaced the menu page, so the page is asked for again and `menu` is not used from
    // here on.
    EXPECT_NE(qobject_cast<TerminalSettingsView *>(controller->view()->page()), nullptr);
}

TEST_F(IslandSettings, theOpenTargetChooserOpensUnderItsTriggerStoresTheChoiceAndCloses)
{
    executables.installed = {{QStringLiteral("ghostty"), QStringLiteral("/usr/bin/ghostty")}};
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    openOn(&IslandViewModel::showTerminalSettings);
    auto *panel = qobject_cast<TerminalSettingsView *>(controller->view()->page());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->openTargetTrigger(), nullptr);
    // The chooser does not exist before the first click; the view makes it on demand.
    EXPECT_EQ(controller->view()->openTargetDropdown(), nullptr);

    panel->openTargetTrigger()->click();
    EXPECT_TRUE(controller->view()->isOpenTargetDropdownOpen());
    auto *chooser = qobject_cast<DropdownMenu *>(controller->view()->openTargetDropdown());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->sections().size(), 1);
    const DropdownSection &section = chooser->sections().first();
    EXPECT_EQ(section.id, QStringLiteral("open-target"));
    ASSERT_EQ(section.items.size(), 2);
    EXPECT_EQ(section.items[0].title, QStringLiteral("New window"));
    // Nothing is stored yet, and an unset target reads as a window.
    EXPECT_TRUE(section.items[0].isSelected);
    EXPECT_EQ(section.items[1].title, QStringLiteral("New tab"));
    // While the chooser is open, a catcher lies in the view to take clicks made beside it.
    EXPECT_NE(controller->view()->tapCatcher(), nullptr);

    // Runs the item's action directly. It closes the chooser that `section` and `chooser` belong
    // to, so neither is used after this line.
    section.items[1].action();
    QCoreApplication::processEvents();
    EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::tab);
    // Three things must agree once it is closed: the view's flag, the trigger's own open state and
    // the chooser widget, which is gone after pending events have run.
    EXPECT_FALSE(controller->view()->isOpenTargetDropdownOpen());
    EXPECT_FALSE(panel->openTargetTrigger()->isOpen());
    EXPECT_EQ(controller->view()->openTargetDropdown(), nullptr);
    EXPECT_EQ(panel->model().openTarget(), TerminalPreference::OpenTarget::tab);
    EXPECT_EQ(tracking->property("workspace_settings.open_target_changed", "target"), QStringLiteral("tab"));
    EXPECT_EQ(panel->footerText(), QStringLiteral("Changes saved"));
}

TEST_F(IslandSettings, choosingAScreenStoresItMovesTheIslandAndReturnsToTheMenu)
{
    openOn(&IslandViewModel::showDisplaySelection);
    auto *list = qobject_cast<DisplaySelectionView *>(controller->view()->page());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->rows()[0]->badge(), std::nullopt) << "nothing stored: a screen with an id is not the default";
    const QRect before = controller->window()->geometry();
    // The starting point: the window's centre lies on the laptop, left of x 1920, so the same
    // measure below proves a move.
    EXPECT_LT(before.center().x(), 1920);

    clickWidget(list->rows()[1]);
    QCoreApplication::processEvents();
    const std::optional<QString> stored = DisplayPreference::preferredDisplayID();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(controller->currentScreen(), external);
    EXPECT_GE(controller->window()->geometry().center().x(), 1920);
    // Picking a screen also leaves the list and goes back to the menu, which is why the list has
    // to be opened again further down.
    EXPECT_EQ(model().contentType().kind(), ContentType::Kind::menu);
    // The stored id resolves to the chosen screen on the next resolution (a restart, a re-plug).
    EXPECT_EQ(DisplayPreference::resolveScreen(), external);

    // Shown again, the chosen screen carries the badge.
    model().showDisplaySelection();
    timers->advance(600ms);
    QCoreApplication::processEvents();
    // Opening the list again builds a new page; the old pointer must not be used for the badge
    // checks.
    list = qobject_cast<DisplaySelectionView *>(controller->view()->page());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows()[0]->badge(), std::nullopt);
    EXPECT_EQ(list->rows()[1]->badge(), QStringLiteral("Default"));
}

TEST_F(IslandSettings, aStoredIdOfNoConnectedScreenMarksNoRow)
{
    // An id that matches neither screen. The rows must not fall back to marking the main screen as
    // the default.
    DisplayPreference::setPreferredDisplayID(QStringLiteral("gone"));
    openOn(&IslandViewModel::showDisplaySelection);
    auto *list = qobject_cast<DisplaySelectionView *>(controller->view()->page());
    ASSERT_NE(list, nullptr);
    for (MenuRow *row : list->rows())
        EXPECT_EQ(row->badge(), std::nullopt);
}

// ---- menus, footer, test card, update settings ---------------------------------------------------

class SettingsPages : public ::testing::Test {
protected:
    SettingsEnvironment environment()
    {
        SettingsEnvironment env;
        env.timers = timers;
        env.launchAtLogin = &login;
        // Notes the value and also stores it, so that a test can check both the call and the
        // setting that results.
        env.setPreReleaseUpdates = [this](bool on) {
            channel << on;
            PreReleaseUpdatesPreference::setEnabled(on);
        };
        // Writes to the same list as the close callback, which makes the order of the two visible.
        env.checkForUpdates = [this] { calls << QStringLiteral("check"); };
        return env;
    }
    // Close is the one callback that leaves a trace; the others do nothing, but are set so that
    // the menu has something to call.
    SettingsMenuCallbacks callbacks()
    {
        SettingsMenuCallbacks c;
        c.onShowTerminalSettings = [] {};
        c.onShowMCPHelp = [] {};
        c.onShowUpdateSettings = [] {};
        c.onSendTestNotification = [] {};
        c.onSwitchMode = [] {};
        c.onClose = [this] { calls << QStringLiteral("close"); };
        return c;
    }

    ScopedTempHome home;
    ScopedTracking tracking;
    FakeLoginItem loginItem;
    // Refers to `loginItem` and so has to be declared after it.
    LaunchAtLoginManager login{loginItem, [](const QString &) {}};
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    QList<bool> channel;
    QStringList calls;
};

TEST_F(SettingsPages, mutingFromItsRowHidesTheTestRowAndMovesItsSeparator)
{
    SettingsMenuView menu(MenuItem::allCases(), callbacks(), false, environment());
    menu.show();
    QWidget *test = menu.rowFor(MenuItem::testNotification);
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->isVisible());
    // The separator belongs after the last visible row of its group. That is the test row for now,
    // so the one after the notifications row stays hidden.
    EXPECT_FALSE(menu.separatorAfter(MenuItem::notifications)->isVisible());
    clickWidget(menu.rowFor(MenuItem::notifications));
    EXPECT_TRUE(NotificationPreference::isMuted());
    // Test notifications make no sense while muted, so the row goes, and its separator moves up to
    // the notifications row.
    EXPECT_FALSE(test->isVisible());
    EXPECT_TRUE(menu.separatorAfter(MenuItem::notifications)->isVisible());
    EXPECT_FALSE(menu.separatorAfter(MenuItem::testNotification)->isVisible());
    clickWidget(menu.rowFor(MenuItem::notifications));
    EXPECT_TRUE(test->isVisible());
    EXPECT_FALSE(menu.separatorAfter(MenuItem::notifications)->isVisible());
    // Muting happens in place: neither click closed the menu.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SettingsPages, eachShowingReadsTheLoginItemAgain)
{
    for (const bool native : {false, true}) {
        loginItem.enabled = false;
        // The round before left the login item on, so the manager has to read the reset value
        // before the next menu is built.
        login.refresh();
        std::unique_ptr<SettingsMenuBase> menu;
        if (native)
            menu = std::make_unique<NativeSettingsMenuView>(MenuItem::allCases(), callbacks(), false, environment());
        else
            menu = std::make_unique<SettingsMenuView>(MenuItem::allCases(), callbacks(), false, environment());
        menu->show();
        // Looks the row up at each call and asks it by its own class, as the two menus use
        // different switch rows without a common cast here.
        const auto isOn = [&] {
            QWidget *row = menu->rowFor(MenuItem::launchAtLogin);
            if (auto *custom = qobject_cast<MenuToggleRow *>(row))
                return custom->isOn();
            return qobject_cast<NativeMenuToggleRow *>(row)->isOn();
        };
        EXPECT_FALSE(isOn());
        menu->hide();
        // Set on the fake itself, behind the manager's back, so the menu can know of it only by
        // reading the item again when shown.
        loginItem.enabled = true; // turned on outside the app
        menu->show();
        EXPECT_TRUE(isOn()) << (native ? "native" : "island");
    }
}

TEST_F(SettingsPages, theMenuBarMenuDrawsNoDisplayRow)
{
    NativeSettingsMenuView menu(MenuItem::allCases(), callbacks(), false, environment());
    // The full list includes the display item, so it is this menu that leaves the row out, along
    // with its separator.
    EXPECT_EQ(menu.rowFor(MenuItem::display), nullptr);
    EXPECT_EQ(menu.separatorAfter(MenuItem::display), nullptr);
    EXPECT_NE(menu.rowFor(MenuItem::terminal), nullptr);
}

TEST_F(SettingsPages, theFooterShowsTheRunningBuildsVersionWhateverTheFileOnDiskSays)
{
    // An update replaces share/quellix-desktop/info.json under the running app; the footer
    // names the build that runs, which is the one the application was started as.
    const QString started = QCoreApplication::applicationVersion();
    // Puts the application's version back even when an assertion ends the test early, since the
    // version is shared by the whole process.
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationVersion(started); });
    struct Case {
        const char *name;
        QString running;
        QString shown;
    };
    const Case cases[] = {
        {"a release", QStringLiteral("7.3.1"), QStringLiteral("Quellix v7.3.1")},
        {"a pre-release", QStringLiteral("7.4.0-beta.2"), QStringLiteral("Quellix v7.4.0-beta.2")},
        {"a build without a version", QString(), QStringLiteral("Quellix vdev")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the footers are built below, so that they start from this version.
        QCoreApplication::setApplicationVersion(c.running);
        // If the file named the same version, the check could not tell which of the two the footer
        // read. An empty version needs no such guard, as it is shown as "vdev".
        if (!c.running.isEmpty()) // the file beside the tests names another version
            ASSERT_NE(AppInfo::load().appVersion, c.running);
        for (const bool native : {false, true}) {
            VersionFooterView footer(native, timers);
            EXPECT_EQ(footer.text(), c.shown);
            // The accessible name carries the same text, so a screen reader announces the version
            // too.
            EXPECT_EQ(footer.accessibleName(), c.shown);
        }
    }
}

TEST_F(SettingsPages, theFooterCopiesTheVersionAndSaysSoForTwoSecondsPerClick)
{
    VersionFooterView footer(false, timers);
    footer.setVersion(QStringLiteral("1.4.2"));
    EXPECT_EQ(footer.text(), QStringLiteral("Quellix v1.4.2"));
    // Puts other text on the clipboard first, so that the check below proves the click replaced
    // it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    footer.click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Quellix v1.4.2"));
    EXPECT_EQ(footer.text(), QStringLiteral("Copied!"));
    timers->advance(1000ms);
    footer.click(); // the first click's return is not cancelled
    // The first click at 0 s is due to end at 2 s, the second at 1 s would end at 3 s. It is now 2
    // s, and the first click's timer already brings the version back.
    timers->advance(1000ms);
    EXPECT_EQ(footer.text(), QStringLiteral("Quellix v1.4.2"));
}

TEST_F(SettingsPages, theTestCardRunsItsDismissOncePerClick)
{
    int dismissed = 0;
    TestNotificationView card(TestNotification{QStringLiteral("Test notification"),
                                               QStringLiteral("This is what notifications will look like when you're paged")},
                              [&] { ++dismissed; }, 20);
    // heightForWidth() is negative for a widget without such a rule; the size hint serves as the
    // height then.
    card.resize(490, card.heightForWidth(490) > 0 ? card.heightForWidth(490) : card.sizeHint().height());
    card.show();
    clickWidget(card.dismissButton());
    EXPECT_EQ(dismissed, 1);
    // The card stays usable after a dismissal, and a second click runs the callback once more.
    clickWidget(card.dismissButton());
    EXPECT_EQ(dismissed, 2);
}

TEST_F(SettingsPages, updateSettingsSwitchTheChannelAndCloseBeforeChecking)
{
    // Nothing stored: the pre-release channel.
    UpdateSettingsView panel([this] { calls << QStringLiteral("close"); }, environment());
    panel.show();
    EXPECT_TRUE(panel.preReleaseUpdates());
    EXPECT_TRUE(panel.checkRow()->isVisible());
    clickWidget(panel.preReleaseRow());
    EXPECT_EQ(channel, QList<bool>{false});
    // The stored setting is the reverse of the switch: pre-releases off is stored as true, on as
    // false.
    EXPECT_EQ(Settings::readBool(QStringLiteral("PublicReleasesOnly")), true);
    // The row for checking goes away on the public channel and returns with the pre-release
    // channel.
    EXPECT_FALSE(panel.checkRow()->isVisible());
    EXPECT_EQ(tracking->property("updates.pre_release_toggled", "enabled"), false);
    clickWidget(panel.preReleaseRow());
    EXPECT_EQ(Settings::readBool(QStringLiteral("PublicReleasesOnly")), false);
    EXPECT_TRUE(panel.checkRow()->isVisible());
    clickWidget(panel.checkRow());
    // The page closes first and the check starts afterwards; both callbacks append to one list, so
    // the list shows the order.
    EXPECT_EQ(calls, (QStringList{"close", "check"}));
}

TEST_F(SettingsPages, aLongWorkspaceFolderCutsItsBadgeNotTheRowsTitle)
{
    TerminalPreference::setPreferred(TerminalApp::terminal);
    const QString last = QStringLiteral("payments-service-incident-response-rollback-experiments-2024");
    TerminalPreference::setWorkingDirectory(home.path(QStringLiteral("src/") + last));
    // Owns the menu as well, which becomes its child through the layout, so nothing else has to be
    // freed.
    auto frame = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(16, 8, 16, 8);
    auto *menu = new SettingsMenuView(MenuItem::allCases(), callbacks(), false, environment());
    layout->addWidget(menu);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::black);
    frame->setPalette(palette);
    // The menu gets 522 px; the other 32 are the 16 px margins on the left and right.
    frame->resize(522 + 32, frame->sizeHint().height());
    frame->show();
    QCoreApplication::processEvents();
    MenuRow *row = nullptr;
    // The row is found by its title, as the folder badge is to be checked on this very row.
    for (MenuRow *candidate : menu->findChildren<MenuRow *>())
        if (candidate->label() == QStringLiteral("Manage workspace"))
            row = candidate;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->badge().has_value());
    // The badge keeps the full folder, and the cut exists only in what is shown; the next checks
    // compare the two.
    EXPECT_TRUE(row->badge()->endsWith(last));
    // The title keeps its whole width; the badge takes what is left and is cut in the middle.
    EXPECT_GE(row->labelRect().width() + 0.5, Painting::textWidth(interFont(13, FontWeight::regular), row->label()));
    // Fails if the folder ever fits, in which case the checks on the cut would prove nothing.
    EXPECT_NE(row->shownBadge(), *row->badge());
    EXPECT_TRUE(row->shownBadge().contains(QChar(0x2026)));
    // Both ends of the folder stay.
    EXPECT_EQ(row->shownBadge().left(2), row->badge()->left(2)) << row->shownBadge().toStdString();
    // The last six characters, "s-2024", must survive the cut.
    EXPECT_TRUE(row->shownBadge().endsWith(last.right(6))) << row->shownBadge().toStdString();
    // A 12 px gap separates the title from the badge and the badge from the chevron; half a pixel
    // is allowed for rounding.
    EXPECT_GE(row->badgeRect().left(), row->labelRect().right() + 11.5);
    EXPECT_LE(row->badgeRect().right(), row->chevronRect().left() - 11.5);
    // The text is measured in the 12 px font of the badge, to show that it was cut far enough for
    // its rectangle.
    EXPECT_LE(Painting::textWidth(interFont(12, FontWeight::regular), row->shownBadge()), row->badgeRect().width() + 0.5);
    frame->grab().save(QStringLiteral(QUELLIX_SCREENSHOT_DIR) + "/island-menu-long-workspace.png");
}

// ---- pages both surfaces show ---------------------------------------------------------------

TEST_F(SettingsPages, thePagesBothSurfacesShowReadOnEachSurfacesGround)
{
    // The MCP help page and the update settings, on the island's black and on the menu-bar
    // panel's own light fill: every text reads (4.5:1, the common floor for body text).
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "menu-bar panel" : "island");
        // Functions and not finished widgets, so that each page is built fresh for each surface
        // and owned by its frame.
        const QList<std::function<QWidget *()>> pages{
            [] {
                return new MCPHelpView(std::nullopt, {}, {},
                                       {[]() -> QCoro::Task<bool> { co_return true; },
                                        [](bool) -> QCoro::Task<bool> { co_return true; }});
            },
            [this] { return new UpdateSettingsView([] {}, environment()); },
        };
        for (const auto &make : pages) {
            auto frame = std::make_unique<QWidget>();
            // Set before the page is made and added, so the page finds the look as soon as it
            // joins the frame.
            Looks::setSurfaceLook(frame.get(), native ? Look::native : Look::custom);
            QPalette palette = frame->palette();
            if (!native)
                palette.setColor(QPalette::Window, Qt::black);
            frame->setPalette(palette);
            frame->setAutoFillBackground(true);
            // The fill that ink is measured against: black on the island, the palette's own window
            // colour on the panel.
            const QColor ground = palette.color(QPalette::Window);
            auto *layout = new QVBoxLayout(frame.get());
            layout->setContentsMargins(6, 8, 6, 8);
            QWidget *page = make();
            layout->addWidget(page);
            frame->resize(400, frame->sizeHint().height());
            frame->show();
            // Lets the layout and pending updates settle before the picture is taken.
            QCoreApplication::processEvents();
            const QImage image = frame->grab().toImage();
            QList<QWidget *> texts;
            for (QWidget *w : page->findChildren<QWidget *>())
                if (w->isVisible() && (qobject_cast<StyledLabel *>(w) || qobject_cast<MenuRow *>(w)
                                       || qobject_cast<MenuToggleRow *>(w) || w->objectName() == "mcpLearnMore"))
                    texts.append(w);
            // Without this an empty list would skip the loop below and the test would pass having
            // measured nothing.
            ASSERT_FALSE(texts.isEmpty());
            for (QWidget *text : texts) {
                // The picture is of the whole frame, so the widget's place is mapped into frame
                // coordinates first.
                const QRect area(text->mapTo(frame.get(), QPoint(0, 0)), text->size());
                // The area is clipped to the picture, so that no pixel outside the image is read.
                EXPECT_GE(test::inkContrast(image, area.intersected(image.rect()), ground), 4.5)
                    << page->objectName().toStdString() << " / " << text->metaObject()->className() << " "
                    << text->objectName().toStdString();
            }
            if (native)
                image.save(QStringLiteral(QUELLIX_SCREENSHOT_DIR) + "/menubar-" + page->objectName() + ".png");
        }
    }
}

// ---- screenshots -------------------------------------------------------------------------------

TEST_F(SettingsPages, screenshotsOfBothMenusAndEachPanel)
{
    // This fixture has no executables of its own, so the test supplies the three terminals the
    // workspace pages list.
    FakeExecutables executables;
    executables.installed = {{QStringLiteral("xterm"), QStringLiteral("/usr/bin/xterm")},
                             {QStringLiteral("ghostty"), QStringLiteral("/usr/bin/ghostty")},
                             {QStringLiteral("kitty"), QStringLiteral("/usr/bin/kitty")}};
    // Stored before the pages are built, so that the pictures show a chosen terminal and a folder.
    TerminalPreference::setPreferred(TerminalApp::ghostty);
    TerminalPreference::setWorkingDirectory(home.path(QStringLiteral("src/team/api")));
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // The pointer away from the rows: the pictures show them at rest.
    QCursor::setPos(-1000, -1000);
    // Frames a page as its surface would, saves a picture and checks the contrast of its texts. It
    // takes over the page: adding it to the layout makes it a child of the frame.
    const auto shoot = [&](QWidget *page, const QString &name, bool native, int width) {
        auto *frame = new QWidget;
        Looks::setSurfaceLook(frame, native ? Look::native : Look::custom);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        // The island's ground is black and the menu-bar panel's a light grey; the palette carries
        // it, and the automatic fill paints it.
        palette.setColor(QPalette::Window, native ? QColor(236, 236, 236) : QColor(0, 0, 0));
        frame->setPalette(palette);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(native ? 6 : 16, 8, native ? 6 : 16, 8);
        layout->addWidget(page);
        // The height is asked for after the page is in the layout, so that it covers the page and
        // its margins.
        frame->resize(width, frame->sizeHint().height());
        frame->show();
        QCoreApplication::processEvents();
        const QImage image = frame->grab().toImage();
        EXPECT_TRUE(image.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
        // Every text reads on its surface, the version line at the foot included.
        const QList<test::LowContrastText> low = test::textsBelowContrast(frame);
        // On failure the message lists the texts that fell short, under the name of the picture.
        EXPECT_TRUE(low.isEmpty()) << name.toStdString() << ":\n" << test::describe(low);
        // Frees the page along with the frame, so the callers below can pass a new page and keep
        // no pointer.
        delete frame;
    };
    auto env = environment();
    // The width is again 522 px of content with 16 px on either side.
    shoot(new SettingsMenuView(MenuItem::allCases(), callbacks(), false, env), QStringLiteral("island-menu"), false,
          522 + 32);
    shoot(new NativeSettingsMenuView(MenuConfiguration::menuBarMenuItems(2, [] { return true; }), callbacks(), true, env),
          QStringLiteral("menubar-menu-muted"), true, 400);
    shoot(new TerminalSettingsView(FlagBinding{}, Look::custom, env), QStringLiteral("island-workspace"), false, 522 + 32);
    shoot(new TerminalSettingsView(std::nullopt, Look::native, env), QStringLiteral("menubar-workspace"), true, 400);
    shoot(new UpdateSettingsView([] {}, env), QStringLiteral("island-updates"), false, 522 + 32);
    shoot(new TestNotificationView(TestNotification{QStringLiteral("Test notification"),
                                                    QStringLiteral("This is what notifications will look like when "
                                                                   "you're paged")},
                                   [] {}, 20),
          QStringLiteral("island-test-card"), false, 522 + 32);
}

} // namespace
