// The settings menus' decisions: which items each surface offers, which lines each menu draws
// (rows, titles, badges, separators), and what a click on each item does, in order.

#include "SettingsTestSupport.h"
#include "support/ManualTimerSource.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"

#include "base/LaunchAtLoginManager.h"
#include "base/NotificationPreference.h"
#include "base/Settings.h"
#include "base/TerminalPreference.h"
#include "base/UIMode.h"
#include "settings/MenuConfiguration.h"
#include "settings/SettingsMenuLines.h"
#include "settings/SettingsMenuModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

// One line as text: "@auth" for the sign-in row, "[title]" for a switch, "---" for a
// separator, otherwise the title, then " (badge)", " >" for a chevron and " !" when destructive.
QStringList render(const QList<SettingsMenuLine> &lines)
{
    // The walk keeps the order of the lines, so comparing the result with an expected list also
    // checks where each separator falls.
    QStringList out;
    for (const SettingsMenuLine &line : lines) {
        QString text;
        // This sets the base text alone; badge, chevron and destructive mark are appended below
        // for every kind, so one set on a separator or a switch shows up in the text and fails the
        // comparison.
        switch (line.kind) {
        case SettingsMenuLine::Kind::authenticate: text = QStringLiteral("@auth"); break;
        case SettingsMenuLine::Kind::separator: text = QStringLiteral("---"); break;
        case SettingsMenuLine::Kind::toggle: text = u'[' + line.title + u']'; break;
        case SettingsMenuLine::Kind::row: text = line.title; break;
        }
        // The suffixes go on in a fixed order that the expected strings have to follow: a row
        // titled "Manage workspace" with the badge "~/api" and a chevron becomes "Manage workspace
        // (~/api) >".
        if (line.badge)
            text += QStringLiteral(" (") + *line.badge + u')';
        if (line.showChevron)
            text += QStringLiteral(" >");
        if (line.isDestructive)
            text += QStringLiteral(" !");
        out << text;
    }
    return out;
}

QStringList titles(const QList<MenuItem> &items)
{
    QStringList out;
    for (const MenuItem item : items)
        out << item.rawValue();
    return out;
}

// ---- items per screen count and staff state ---------------------------------------------------

struct ItemsCase {
    const char *name;
    int screens;
    bool internal;
    QStringList island;
};

// The twelve titles in the order of MenuItem::allCases(), which titlesNameTheirItemAndNoOther
// checks. The expected lists below are cut from this one, so a new item has to be added here at
// its place in the menu.
const QStringList kAll = {"Re-authenticate", "Manage integrations...", "Manage workspace", "Switch display",
                          "Toggle Notch UI", "Launch at login", "Manage updates", "Mute notifications",
                          "Send test notification", "Problems with MCP?", "Factory reset", "Quit"};

// Takes the list by value, so the shared constants stay whole. Every equal entry goes, so passing
// "---" would drop all separators at once, and a title that is not in the list is ignored without
// an error.
QStringList without(QStringList list, const QStringList &gone)
{
    for (const QString &g : gone)
        list.removeAll(g);
    return list;
}

class MenuItemsPerState : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(MenuItemsPerState, islandAndMenuBarOfferTheItemsOfTheState)
{
    const ItemsCase &c = GetParam();
    // Counts the calls of the predicate, which captures it by reference. The count is compared
    // before menuBarMenuItems gets the same predicate, so it covers the island's walk alone.
    int asked = 0;
    const auto isInternal = [&] {
        ++asked;
        return c.internal;
    };
    EXPECT_EQ(titles(MenuConfiguration::mainMenuItems(c.screens, isInternal)), c.island);
    EXPECT_EQ(asked, 1) << "the staff test is asked once, when the walk reaches the item";
    // The menu bar's list is derived from the island's: the same items without the display item.
    // With one screen or none that item is already gone and both lists are equal.
    EXPECT_EQ(titles(MenuConfiguration::menuBarMenuItems(c.screens, isInternal)), without(c.island, {"Switch display"}));
}

// Two conditions vary: more than one screen brings "Switch display", and staff brings "Manage
// updates". Two screens with staff give all twelve items, one screen without staff gives ten. The
// case's name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuItemsPerState,
    ::testing::Values(ItemsCase{"oneScreenNoStaff", 1, false, without(kAll, {"Switch display", "Manage updates"})},
                      ItemsCase{"twoScreensStaff", 2, true, kAll},
                      ItemsCase{"threeScreensNoStaff", 3, false, without(kAll, {"Manage updates"})},
                      ItemsCase{"oneScreenStaff", 1, true, without(kAll, {"Switch display"})},
                      ItemsCase{"noScreen", 0, false, without(kAll, {"Switch display", "Manage updates"})}),
    [](const auto &info) { return std::string(info.param.name); });

// Raw values have to survive the round trip through fromRawValue, and a near miss has to give no
// item instead of the closest one.
TEST(SettingsMenuItems, titlesNameTheirItemAndNoOther)
{
    EXPECT_EQ(titles(MenuItem::allCases()), kAll);
    for (const MenuItem item : MenuItem::allCases())
        EXPECT_EQ(MenuItem::fromRawValue(item.rawValue()), item);
    EXPECT_EQ(MenuItem::fromRawValue(QStringLiteral("Toggle Notch UI")), MenuItem(MenuItem::switchMode));
    // The menus' own labels for the mode switch are not titles of an item.
    EXPECT_EQ(MenuItem::fromRawValue(QStringLiteral("Enable Notch UI")), std::nullopt);
    // The title is spelled with three full stops, so the single ellipsis character must not match
    // it.
    EXPECT_EQ(MenuItem::fromRawValue(QStringLiteral("Manage integrations\u2026")), std::nullopt);
}

// ---- lines per surface, muted state and callbacks ---------------------------------------------

struct LinesCase {
    const char *name;
    SettingsSurface surface;
    bool muted;
    bool hasTest;
    bool hasPages; // workspace, display, MCP help, updates
    // Decides between "Enable Notch UI" and "Disable Notch UI" and is independent of the surface:
    // menuBarMuted draws the menu bar's lines while the mode is notch.
    UIMode mode;
    QStringList expected;
};

// The fullest island menu, in the notation of render(), with "~/api" being the badge that the test
// below puts into its input. The other island cases are cut or changed from this list, so an edit
// here moves them all.
const QStringList kIslandFull = {
    "@auth", "Manage integrations...", "---", "Manage workspace (~/api) >", "Switch display >", "Disable Notch UI",
    "[Launch at login]", "Manage updates >", "[Mute notifications]", "Send test notification", "---",
    "Problems with MCP? >", "---", "Factory reset !", "Quit !"};

// The pattern is anchored at both ends, so an entry changes only when it equals the text as a
// whole. The escaping keeps characters such as the dots, brackets and question marks in these rows
// from acting as pattern syntax.
QStringList replaced(QStringList list, const QString &from, const QString &to)
{
    list.replaceInStrings(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(from) + u'$'), to);
    return list;
}

class SettingsMenuLinesPerState : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SettingsMenuLinesPerState, drawsTheRowsAndSeparatorsOfTheState)
{
    const LinesCase &c = GetParam();
    SettingsMenuInput input;
    // Both surfaces get the full list, display item included, so the menu bar cases prove that the
    // line builder itself leaves "Switch display" out.
    input.items = MenuItem::allCases();
    input.notificationsMuted = c.muted;
    // One flag of the case stands for all four page callbacks. Without them their rows go, yet the
    // separators around "Problems with MCP?" both stay, as islandWithoutPageCallbacks expects.
    input.hasTerminalSettings = input.hasDisplaySelection = input.hasMCPHelp = input.hasUpdateSettings = c.hasPages;
    input.hasSendTestNotification = c.hasTest;
    input.uiMode = c.mode;
    // Set for the menu bar as well, where the expected row is "Manage workspace >" without a
    // badge.
    input.workspaceBadge = QStringLiteral("~/api");
    EXPECT_EQ(render(SettingsMenuLines::lines(c.surface, input)), c.expected);
}

// Muted: the test row goes and its separator moves up to "Mute notifications". Without the
// test callback the row is absent but its separator stays. The menu bar has no display row,
// no badge and no destructive flag.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsMenuLinesPerState,
    ::testing::Values(
        LinesCase{"islandUnmuted", SettingsSurface::island, false, true, true, UIMode::notch, kIslandFull},
        LinesCase{"islandMuted", SettingsSurface::island, true, true, true, UIMode::notch,
                  without(kIslandFull, {"Send test notification"})},
        LinesCase{"islandWithoutTestCallback", SettingsSurface::island, false, false, true, UIMode::notch,
                  without(kIslandFull, {"Send test notification"})},
        LinesCase{"islandMutedWithoutTestCallback", SettingsSurface::island, true, false, true, UIMode::notch,
                  without(kIslandFull, {"Send test notification"})},
        LinesCase{"islandInMenuBarMode", SettingsSurface::island, false, true, true, UIMode::menuBar,
                  replaced(kIslandFull, "Disable Notch UI", "Enable Notch UI")},
        LinesCase{"islandWithoutPageCallbacks", SettingsSurface::island, false, true, false, UIMode::notch,
                  without(kIslandFull, {"Manage workspace (~/api) >", "Switch display >", "Manage updates >",
                                        "Problems with MCP? >"})},
        LinesCase{"menuBarUnmuted", SettingsSurface::menuBar, false, true, true, UIMode::menuBar,
                  {"@auth", "Manage integrations...", "---", "Manage workspace >", "Enable Notch UI",
                   "[Launch at login]", "Manage updates >", "[Mute notifications]", "Send test notification", "---",
                   "Problems with MCP? >", "---", "Factory reset", "Quit"}},
        LinesCase{"menuBarMuted", SettingsSurface::menuBar, true, true, true, UIMode::notch,
                  {"@auth", "Manage integrations...", "---", "Manage workspace >", "Disable Notch UI",
                   "[Launch at login]", "Manage updates >", "[Mute notifications]", "---", "Problems with MCP? >",
                   "---", "Factory reset", "Quit"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsMenuLines, aSeparatorFollowsMuteOnlyWhileTheTestRowIsNotVisible)
{
    const QList<MenuItem> all = MenuItem::allCases();
    // The second argument is the muted state. The size check below shows that muting takes away
    // the test item and nothing else.
    const QList<MenuItem> muted = SettingsMenuLines::visibleMenuItems(all, true);
    EXPECT_FALSE(muted.contains(MenuItem(MenuItem::testNotification)));
    EXPECT_EQ(muted.size(), all.size() - 1);
    // The separator is decided from the list passed in, not from a mute flag, so callers have to
    // hand over the visible items: with the full list the same question gives false.
    EXPECT_TRUE(SettingsMenuLines::showsSeparatorAfter(MenuItem::notifications, muted));
    EXPECT_FALSE(SettingsMenuLines::showsSeparatorAfter(MenuItem::notifications, all));
    // A list without the test item (its creator left it out) moves the separator up as well.
    QList<MenuItem> noTest = all;
    noTest.removeAll(MenuItem(MenuItem::testNotification));
    EXPECT_TRUE(SettingsMenuLines::showsSeparatorAfter(MenuItem::notifications, noTest));
}

// ---- the workspace badge and the mode label from the stored preferences ------------------------

struct BadgeCase {
    const char *name;
    bool terminalStored;
    const char *folder; // relative to the home folder when it starts without '/'; null: none stored
    // No value means that the row is drawn without a badge, which is different from an empty badge
    // text.
    std::optional<QString> badge;
};

class WorkspaceBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(WorkspaceBadge, showsTheStoredFolderShortenedToItsLastComponent)
{
    const BadgeCase &c = GetParam();
    // Each case gets a fresh home, so no preference stored by an earlier case can reach it. It has
    // to be declared before the HOME override, which takes its path.
    test::ScopedTempHome home;
    // The label abbreviates the session's home folder.
    const test::ScopedEnvironmentVariable sessionHome("HOME", home.home().toUtf8());
    // The noTerminal case stores a folder but no terminal and expects no badge, so the folder
    // alone is not enough.
    if (c.terminalStored)
        TerminalPreference::setPreferred(TerminalApp::kitty);
    // A null folder writes nothing, while an empty one is stored as an empty string; both have to
    // end without a badge.
    if (c.folder) {
        const QString folder = QString::fromUtf8(c.folder);
        // Relative names are placed under the temporary home, so "code/api" is stored as an
        // absolute path. The empty string is passed on as it is, because QDir::filePath would turn
        // it into the home folder itself.
        TerminalPreference::setWorkingDirectory(folder.startsWith(u'/') || folder.isEmpty()
                                                    ? folder
                                                    : QDir(home.home()).filePath(folder));
    }
    EXPECT_EQ(SettingsMenuLines::workspaceBadge(), c.badge);
}

// Folders between the first and the last component collapse into one ellipsis: "/opt/work/api"
// becomes "/opt/…/api". Directly below the home there is nothing to collapse, so "~/api" stays
// whole.
INSTANTIATE_TEST_SUITE_P(
    Settings, WorkspaceBadge,
    ::testing::Values(BadgeCase{"nested", true, "code/api", QStringLiteral("~/\u2026/api")},
                      BadgeCase{"directlyInHome", true, "api", QStringLiteral("~/api")},
                      BadgeCase{"outsideHome", true, "/opt/work/api", QStringLiteral("/opt/\u2026/api")},
                      BadgeCase{"noTerminal", false, "code/api", std::nullopt},
                      BadgeCase{"emptyFolder", true, "", std::nullopt},
                      BadgeCase{"noFolder", true, nullptr, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// An unknown stored value such as "sideways" and a missing one both read as the notch mode, whose
// row offers to disable it.
TEST(SettingsMenuLines, theModeRowReadsTheStoredMode)
{
    const struct {
        const char *stored;
        const char *title;
    } cases[] = {{"notch", "Disable Notch UI"}, {"menuBar", "Enable Notch UI"}, {"sideways", "Disable Notch UI"},
                 {nullptr, "Disable Notch UI"}};
    for (const auto &c : cases) {
        // A new home per round keeps the value written in one round from being read in the next,
        // which matters most for the last case, where nothing is stored.
        test::ScopedTempHome home;
        if (c.stored)
            Settings::write(QStringLiteral("UIMode"), QString::fromUtf8(c.stored));
        EXPECT_EQ(SettingsMenuLines::switchModeTitle(UIModes::current()), QString::fromUtf8(c.title))
            << (c.stored ? c.stored : "(none)");
    }
}

// ---- actions ----------------------------------------------------------------------------------

class SettingsMenuActions : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so loginItem has to stay above
    // login, whose manager is built on it.
    SettingsMenuActions() : login(std::make_unique<LaunchAtLoginManager>(loginItem, [](const QString &) {})) {}

    std::unique_ptr<SettingsMenuModel> makeModel(SettingsSurface surface, bool muted = false)
    {
        SettingsMenuCallbacks callbacks;
        // Builds a callback that appends its word to the fixture's list. The outer lambda's result
        // copies the pointer, and string literals live as long as the program, so the callbacks
        // may outlast makeModel.
        const auto record = [this](const char *what) { return [this, what] { calls << QString::fromUtf8(what); }; };
        callbacks.onShowTerminalSettings = record("workspace");
        callbacks.onShowDisplaySelection = record("display");
        callbacks.onShowMCPHelp = record("mcpHelp");
        callbacks.onShowUpdateSettings = record("updates");
        callbacks.onSendTestNotification = record("test");
        callbacks.onSwitchMode = record("switchMode");
        callbacks.onClose = record("close");
        SettingsEnvironment environment;
        // The model gets a plain pointer and the fixture keeps the ownership, so a test may
        // destroy its model without losing the manager.
        environment.launchAtLogin = login.get();
        environment.openIntegrationsWindow = [this](IntegrationState *) { calls << QStringLiteral("integrations"); };
        environment.showResetConfirmation = [this] { calls << QStringLiteral("confirmReset"); };
        environment.quit = [this] { calls << QStringLiteral("quit"); };
        // Shared with the fixture, so that a test can move the time by hand and the source
        // outlives a destroyed model.
        environment.timers = timers;
        return std::make_unique<SettingsMenuModel>(surface, MenuItem::allCases(), std::move(callbacks), muted,
                                                   std::move(environment));
    }

    test::ScopedTempHome home;
    test::ScopedTracking tracking;
    test::FakeLoginItem loginItem;
    std::unique_ptr<LaunchAtLoginManager> login;
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    QStringList calls;
};

// Mute, the login switch and quit are left out of this table and have tests of their own below,
// since their effects are stored state or a delayed call.
TEST_F(SettingsMenuActions, eachItemRunsItsActionsInOrder)
{
    const struct {
        MenuItem::Case item;
        QStringList expected;
    } cases[] = {
        {MenuItem::integrations, {"close", "integrations"}},
        {MenuItem::terminal, {"workspace"}},
        {MenuItem::display, {"display"}},
        {MenuItem::switchMode, {"close", "switchMode"}},
        {MenuItem::updates, {"updates"}},
        {MenuItem::testNotification, {"test"}},
        {MenuItem::mcpHelp, {"mcpHelp"}},
        {MenuItem::reset, {"close", "confirmReset"}},
    };
    // activate() runs an item's action on either surface: the display item works on the menu bar
    // too, although no row is drawn for it there.
    for (const SettingsSurface surface : {SettingsSurface::island, SettingsSurface::menuBar}) {
        for (const auto &c : cases) {
            calls.clear();
            auto model = makeModel(surface);
            model->activate(c.item);
            // Needed for the reset item, whose confirmation is queued for a later turn of the
            // event loop; without this its list would end at "close".
            QCoreApplication::processEvents();
            EXPECT_EQ(calls, c.expected) << MenuItem(c.item).rawValue().toStdString();
        }
    }
}

TEST_F(SettingsMenuActions, resetAsksOnlyAfterTheSurfaceClosed)
{
    auto model = makeModel(SettingsSurface::island);
    model->activate(MenuItem::reset);
    // The modal question comes on a later turn, once the surface is gone.
    EXPECT_EQ(calls, QStringList{"close"});
    // The model is still alive here, so this shows the order of the two steps and not what happens
    // when closing destroys the menu.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList{"close", "confirmReset"}));
}

TEST_F(SettingsMenuActions, quitClosesFirstAndEndsTheApplicationAfterTwoTenthsOfASecond)
{
    auto model = makeModel(SettingsSurface::menuBar);
    model->activate(MenuItem::quit);
    EXPECT_EQ(calls, QStringList{"close"});
    // The clock is advanced by hand, so the test does not wait: at 199 ms nothing more may have
    // happened, and the next millisecond reaches the 200 ms at which quit is due.
    timers->advance(199ms);
    EXPECT_EQ(calls, QStringList{"close"});
    timers->advance(1ms);
    EXPECT_EQ(calls, (QStringList{"close", "quit"}));
}

TEST_F(SettingsMenuActions, quitStillEndsTheApplicationWhenClosingDestroyedTheMenu)
{
    auto model = makeModel(SettingsSurface::island);
    model->activate(MenuItem::quit);
    // The model goes while the quit is still pending. The delayed call therefore must not depend
    // on the model being alive or be cancelled along with it.
    model.reset();
    timers->advance(200ms);
    EXPECT_EQ(calls, (QStringList{"close", "quit"}));
}

TEST_F(SettingsMenuActions, muteIsStoredAndTrackedWithItsValueAndMovesTheTestRow)
{
    for (const SettingsSurface surface : {SettingsSurface::island, SettingsSurface::menuBar}) {
        // The fixture is shared by both rounds, so the events of the first surface are cleared
        // before the second one starts.
        tracking->tracked.clear();
        // The stored flag and the value given to the model's constructor both start as false, so
        // the first activation mutes and the second unmutes.
        NotificationPreference::setMuted(false);
        auto model = makeModel(surface);
        int redraws = 0;
        QObject::connect(model.get(), &SettingsMenuModel::linesChanged, [&] { ++redraws; });
        for (const bool expected : {true, false}) {
            model->activate(MenuItem::notifications);
            EXPECT_EQ(model->notificationsMuted(), expected);
            EXPECT_EQ(NotificationPreference::isMuted(), expected);
            EXPECT_EQ(tracking->names().last(), QStringLiteral("notifications.muted"));
            EXPECT_EQ(tracking->property(QStringLiteral("notifications.muted"), QStringLiteral("muted")), expected);
            // The drawn lines have to follow at once: the test row is there exactly while
            // notifications are not muted.
            EXPECT_EQ(render(model->lines()).contains(QStringLiteral("Send test notification")), !expected);
        }
        // Two activations, two signals: each switch announces its new lines once.
        EXPECT_EQ(redraws, 2);
        EXPECT_TRUE(calls.isEmpty()) << "the switch leaves the menu open";
    }
}

TEST_F(SettingsMenuActions, theLoginSwitchRegistersAndUnregistersTheApp)
{
    auto model = makeModel(SettingsSurface::island);
    EXPECT_FALSE(model->launchAtLogin());
    // Activating the item flips the current state, here from off to on, while setLaunchAtLogin
    // below sets a given state directly. Both ways have to reach the same login item.
    model->activate(MenuItem::launchAtLogin);
    EXPECT_TRUE(loginItem.enabled);
    EXPECT_TRUE(model->launchAtLogin());
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(loginItem.enabled);
    // The counters show what the enabled flag cannot: switching on and off again made one
    // registration and one removal, with no repeated calls.
    EXPECT_EQ(loginItem.registers, 1);
    EXPECT_EQ(loginItem.unregisters, 1);
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace
