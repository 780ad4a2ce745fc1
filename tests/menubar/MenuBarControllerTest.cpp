/*
 * Drives the menu-bar controller through the fixture's fakes and checks what the user would see:
 * the tray item, the panel, the filter dropdown and the prompts. A test typically calls
 * `setUpController`, opens the panel with `show`, `showPersistent` or a tray click, sends a press,
 * signal or store change, and reads visibility and content back. Whether the panel is transient or
 * persistent decides the outcome of many of these events. Table-driven tests build a controller
 * per case and must tear it down and reset it themselves, since the fixture's `SetUp` and
 * `TearDown` run once per test, not per case.
 */
#include "menubar/MenuBarControllerSupport.h"

#include "menubar/MenuBarDropdownController.h"
#include "menubar/MenuBarEscalationPromptView.h"
#include "menubar/MenuBarRootView.h"
#include "platform/X11DesktopHints.h"
#include "design/ButtonStyles.h"
#include "design/Dropdown.h"
#include "design/MenuPrimitives.h"
#include "support/LogCapture.h"
#include "views/IncidentTeamDropdown.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;

namespace {

// Two incidents with different ids and references, so a title or page left over from the first pin
// cannot pass for the second.
const Incident kFirst = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-1"));
const Incident kSecond = makeIncident(QStringLiteral("inc-2"), QStringLiteral("INC-2"));

// The page expected for a pinned incident, built from the incident so that it can be compared with
// the view model's content as a whole.
ContentType detailOf(const Incident &incident)
{
    return ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident));
}

// Linked to `kFirst` and open to acknowledgement, but given no permalink here.
Escalation linkedEscalation()
{
    Escalation escalation = makeEscalation(QStringLiteral("esc-1"));
    escalation.incident = kFirst;
    escalation.canAcknowledge = true;
    return escalation;
}

// Searches all descendants, and without a name takes any child of type `T`. A null root gives
// null, so a test can ask after the root view has gone.
template <class T>
T *findIn(QWidget *root, const QString &name = {})
{
    return root ? root->findChild<T *>(name) : nullptr;
}

} // namespace

class MenuBarControllerTest : public MenuBarControllerFixture {};

// ---- the status item ------------------------------------------------------------------------------

TEST_F(MenuBarControllerTest, StatusItemShowsTheBadgeAndThePinnedReference)
{
    MenuBarController &menuBar = setUpController();
    ASSERT_EQ(statusBar.made, 1);
    FakeStatusItem *item = statusBar.last;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menuBar.statusItem(), item);
    EXPECT_FALSE(item->image().isNull());
    EXPECT_EQ(item->length(), platform::StatusItem::Length::square);
    // Qt treats a null and an empty string as equal, so either passes here.
    EXPECT_EQ(item->title(), QString());

    // No settling follows the pin: the item has to be up to date when the store call returns. The
    // title starts with a space that the tooltip does not have.
    pin(kFirst);
    EXPECT_EQ(item->length(), platform::StatusItem::Length::variable);
    EXPECT_EQ(item->title(), QStringLiteral(" INC-1"));
    EXPECT_EQ(item->toolTip(), QStringLiteral("INC-1"));

    unpin();
    EXPECT_EQ(item->length(), platform::StatusItem::Length::square);
    EXPECT_EQ(item->title(), QString());
    EXPECT_EQ(item->toolTip(), QString());
}

TEST_F(MenuBarControllerTest, WithoutATrayHostTheAppLogsItOnceAndThePanelStillOpens)
{
    // The tray has to be missing, and the log capture running, before `setup`, which is where the
    // message is expected.
    statusBar.available = false;
    LogCapture log;
    MenuBarController &menuBar = setUpController();
    // A second round on the same controller must add no message, so the count of 1 covers both
    // setups.
    menuBar.teardown();
    menuBar.setup();
    EXPECT_EQ(log.messages(QStringLiteral("menubar")).filter(QStringLiteral("No system tray is available")).size(), 1)
        << log.messages(QStringLiteral("menubar")).join(QLatin1Char('\n')).toStdString();
    menuBar.show();
    EXPECT_TRUE(menuBar.isPanelVisible());
}

// The pin has two effects with different timing. The tray title follows at once, while an open
// panel keeps its page, so that it does not change under the user; the new page waits for the
// close.
TEST_F(MenuBarControllerTest, PinChangesUpdateTheItemAtOnceAndTheContentOnlyWhileHidden)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    pin(kFirst);
    EXPECT_EQ(statusBar.last->title(), QStringLiteral(" INC-1"));
    EXPECT_EQ(menuBar.viewModel()->contentType(), ContentType::incidents());

    // Closing returns to the pinned incident, which the next opening shows.
    menuBar.close();
    EXPECT_EQ(menuBar.viewModel()->contentType(), detailOf(kFirst));

    // While hidden a new pin moves the content at once.
    pin(kSecond);
    EXPECT_EQ(menuBar.viewModel()->contentType(), detailOf(kSecond));
    EXPECT_EQ(statusBar.last->title(), QStringLiteral(" INC-2"));
}

// ---- opening --------------------------------------------------------------------------------------

TEST_F(MenuBarControllerTest, OpeningTracksOnceRefetchesAndMonitorsClicksOnlyWhileOpen)
{
    MenuBarController &menuBar = setUpController();
    // Read after `setUpController` has settled, so fetches made during setup do not count as the
    // refetch that opening must cause.
    const int fetchesBefore = incidents->listFetches;
    EXPECT_FALSE(menuBar.isPanelVisible());
    EXPECT_EQ(pointer.monitorCount(), 0);
    EXPECT_EQ(timers->pendingCount(), 0);

    menuBar.show();
    // Showing an open panel again must do nothing more: the event count below stays at 1 and the
    // monitors at 2.
    menuBar.show();
    settle();
    EXPECT_TRUE(menuBar.isPanelVisible());
    EXPECT_TRUE(menuBar.isClickMonitorRunning());
    EXPECT_EQ(pointer.monitorCount(platform::PointerEventType::leftMouseDown), 2);  // other apps and our own
    EXPECT_EQ(analytics->names().count(QStringLiteral("menu_bar.opened")), 1);
    // Nothing is pinned yet, so the event must leave the key out altogether, not send it empty.
    EXPECT_FALSE(analytics->events.last().contains(QStringLiteral("incident_id")));
    EXPECT_GT(incidents->listFetches, fetchesBefore);

    menuBar.close();
    EXPECT_FALSE(menuBar.isPanelVisible());
    EXPECT_EQ(pointer.monitorCount(), 0);
    // A timer still pending here would keep waking the app while the panel is hidden.
    EXPECT_EQ(timers->pendingCount(), 0);

    // Pinned while hidden, so the opening that follows reports it. The event is read straight
    // after `show`, without settling.
    pin(kFirst);
    menuBar.show();
    EXPECT_EQ(analytics->events.last().value(QStringLiteral("incident_id")).toString(), kFirst.id);
}

TEST_F(MenuBarControllerTest, PanelIsAFramelessToolWindowOnTopAndFourHundredWide)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    MenuBarPanel *panel = menuBar.panel();
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits with each other, so the type is masked out and compared as a whole;
    // testing a single flag could match another type.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel->width(), 400);
    // The panel takes the height its content asks for, and the next check holds that below the
    // limit the root view sets.
    EXPECT_EQ(panel->height(), menuBar.rootView()->sizeHint().height());
    EXPECT_LE(panel->height(), MenuBarRootView::availableHeight());

    // The painted background has rounded corners: the corner pixel stays clear.
    QImage picture(panel->size(), QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` has undefined pixels, so without the fill the corner check would read
    // leftovers.
    picture.fill(Qt::transparent);
    // Leaving out `DrawWindowBackground` keeps Qt from filling the widget's rectangle, so what
    // lands in the picture is what the panel and its children paint.
    panel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    // Without this check an empty picture would pass the corner test.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0);
}

// `origin` is the expected top-left corner of the panel. An item at x 600, 24 wide, has its centre
// at 612, so a 400-wide panel starts at 612 - 200 = 412, and 4 pixels below the item's bottom edge
// at 24 gives y 28.
struct PlacementCase {
    const char *name;
    std::optional<QRect> trayGeometry;
    std::optional<QPoint> clickAt;   // opened by a click on the item with the pointer here
    QPoint origin;
};

TEST_F(MenuBarControllerTest, PanelOpensUnderTheItemElseUnderThePointerElseTopRight)
{
    // The other results come from limits. For the item at 1200 the centred left edge would be
    // 1012, but 1280 - 400 = 880 is the furthest right that fits; for the item at 0 it would be
    // -188, held at 0. A click at y 10 would put the top above the available area, so it becomes
    // 24. The corner case leaves 4 pixels at the top and right: 1280 - 400 - 4 = 876 and 24 + 4 =
    // 28.
    const std::vector<PlacementCase> cases = {
        {"under the tray's item, held at the screen's right edge", QRect(1200, 0, 24, 24), QPoint(1210, 10),
         QPoint(880, 28)},
        {"under an item in the middle of the bar", QRect(600, 0, 24, 24), std::nullopt, QPoint(412, 28)},
        {"an item at the left edge keeps the panel on screen", QRect(0, 0, 24, 24), std::nullopt, QPoint(0, 28)},
        {"no geometry: the pointer at the click is the item's centre; not above the available area", std::nullopt,
         QPoint(1000, 10), QPoint(800, 24)},
        {"neither: the top-right corner of the preferred screen", std::nullopt, std::nullopt, QPoint(876, 28)},
        {"an item in a bottom bar: the top-right corner", QRect(1200, 780, 24, 20), QPoint(1210, 790), QPoint(876, 28)},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before `setUpController`, which creates the item for this case.
        statusBar.nextGeometry = c.trayGeometry;
        MenuBarController &menuBar = setUpController();
        if (c.clickAt)
            statusBar.last->click(*c.clickAt);
        else
            menuBar.show();
        ASSERT_TRUE(menuBar.isPanelVisible());
        EXPECT_EQ(menuBar.panel()->pos(), c.origin);
        // The next case needs a fresh item and panel, so this controller goes before another is
        // built.
        menuBar.teardown();
        controller.reset();
    }
}

// ---- clicks elsewhere -----------------------------------------------------------------------------

enum class Where { otherApplication, trayItem, dropdown, panelOffTrigger, panelOnTrigger, panelMenu, panelSubmenu, otherMenu };

// `persistent` and `dropdownOpen` describe the state before the press, `staysOpen` and
// `dropdownOpenAfter` the state after it. `where` picks both the position and the window that the
// press carries.
struct OutsideClickCase {
    const char *name;
    bool persistent;
    bool dropdownOpen;
    Where where;
    bool staysOpen;
    bool dropdownOpenAfter;
};

TEST_F(MenuBarControllerTest, OutsideClickRulesInOrder)
{
    // The cases follow the rules from first to last. The order matters where two could apply: a
    // press in another application would close the panel, but a persistent one is asked about
    // first and stays.
    const std::vector<OutsideClickCase> cases = {
        {"a persistent panel ignores every click", true, false, Where::otherApplication, true, false},
        {"a press on the tray item is left to the item", false, false, Where::trayItem, true, false},
        {"a press in the dropdown changes nothing", false, true, Where::dropdown, true, true},
        {"a press inside the panel closes the dropdown", false, true, Where::panelOffTrigger, true, false},
        {"a press on the trigger is left to the trigger", false, true, Where::panelOnTrigger, true, true},
        {"a press inside the panel never closes it", false, false, Where::panelOffTrigger, true, false},
        {"a press in another application closes it", false, false, Where::otherApplication, false, false},
        {"the dropdown closes with the panel", false, true, Where::otherApplication, false, false},
        {"a press in a menu the panel opened is the menu's", false, false, Where::panelMenu, true, false},
        {"so is a press in that menu's submenu", false, false, Where::panelSubmenu, true, false},
        {"a press in a menu of another window closes it", false, false, Where::otherMenu, false, false},
    };
    // In the panel's own coordinates, covering x 10 to 90 and y 10 to 34. The press at (20, 20)
    // falls inside it and the one at (300, 10) outside, though both are in the panel.
    const QRectF trigger(10, 10, 80, 24);
    for (const OutsideClickCase &c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarController &menuBar = setUpController();
        if (c.persistent)
            menuBar.showPersistent();
        else
            menuBar.show();
        menuBar.dropdownController()->updateTriggerFrame(trigger);
        store->setMenuBarFilterDropdownOpen(c.dropdownOpen);
        // Checks the starting state, so that a dropdown that never opened cannot be mistaken for
        // one that the press closed.
        ASSERT_EQ(menuBar.dropdownController()->isVisible(), c.dropdownOpen);

        const QPoint panelTopLeft = menuBar.panel()->geometry().topLeft();
        // Menus popped up below the panel, as the detail's chevron menu and its submenu are.
        auto *panelMenu = new QMenu(menuBar.panel()); // the panel's, gone with it
        QMenu *submenu = panelMenu->addMenu(QStringLiteral("More"));
        submenu->addAction(QStringLiteral("Item"));
        // Has no parent, so nothing ties it to the panel. That is the one difference from
        // `panelMenu` that the last case depends on.
        QMenu otherMenu;
        otherMenu.addAction(QStringLiteral("Item"));
        // The menu is popped up first because its native window exists only once it has been
        // shown, and the press needs that window. A failed assertion leaves just this lambda, so
        // the checks after the switch still run.
        auto pressInMenu = [&](QMenu *menu) {
            menu->popup(QPoint(100, 500));
            ASSERT_TRUE(menu->windowHandle());
            press(pressAt(menu->geometry().center(), menu->windowHandle()));
            menu->hide();
        };
        switch (c.where) {
        // This press and the next carry no window and so reach the global monitors; the remaining
        // cases name one of the app's windows and go to the local ones.
        case Where::otherApplication: press(pressAt(QPoint(100, 500))); break;
        case Where::trayItem: press(pressAt(kTrayItem.center())); break;
        case Where::dropdown:
            press(pressAt(menuBar.dropdownController()->panel()->geometry().center(),
                          menuBar.dropdownController()->panel()->windowHandle()));
            break;
        case Where::panelOffTrigger:
            press(pressAt(panelTopLeft + QPoint(300, 10), menuBar.panel()->windowHandle()));
            break;
        case Where::panelOnTrigger:
            press(pressAt(panelTopLeft + QPoint(20, 20), menuBar.panel()->windowHandle()));
            break;
        case Where::panelMenu: pressInMenu(panelMenu); break;
        case Where::panelSubmenu: pressInMenu(submenu); break;
        case Where::otherMenu: pressInMenu(&otherMenu); break;
        }
        EXPECT_EQ(menuBar.isPanelVisible(), c.staysOpen);
        // The store's flag and the dropdown's window are checked separately, because closing one
        // without the other would leave them out of step.
        EXPECT_EQ(store->isMenuBarFilterDropdownOpen(), c.dropdownOpenAfter);
        EXPECT_EQ(menuBar.dropdownController()->isVisible(), c.dropdownOpenAfter);
        // The store outlives the controller, so a flag left set by one case would still be set
        // when the next one starts.
        store->setMenuBarFilterDropdownOpen(false);
        menuBar.teardown();
        controller.reset();
    }
}

TEST_F(MenuBarControllerTest, ClickingTheTrayItemWhileOpenClosesWithoutReopening)
{
    MenuBarController &menuBar = setUpController();
    FakeStatusItem *item = statusBar.last;
    item->click(kTrayItem.center());
    ASSERT_TRUE(menuBar.isPanelVisible());

    // The item drawn in one of the app's own windows: the press is seen locally, then the click.
    QWindow trayWindow;
    // The item's geometry is known here, so the press is left to the item and the panel is still
    // open when the click arrives. Closing on the press would make that click open it again.
    press(pressAt(kTrayItem.center(), &trayWindow));
    item->click(kTrayItem.center());
    EXPECT_FALSE(menuBar.isPanelVisible());

    // A tray that reports no geometry, drawn by another process: its press closes the panel
    // as a click elsewhere, and the click that follows must not reopen it.
    item->itemGeometry.reset();
    // Opens although `clock` has not moved: the last close came from the item's own click, which
    // does not hold back the next one.
    item->click(QPoint(1210, 10));
    ASSERT_TRUE(menuBar.isPanelVisible());
    press(pressAt(QPoint(1210, 10)));
    EXPECT_FALSE(menuBar.isPanelVisible());
    // 50 ms after the press that closed the panel, the click still belongs to that press and is
    // swallowed.
    clock += std::chrono::milliseconds(50);
    item->click(QPoint(1210, 10));
    EXPECT_FALSE(menuBar.isPanelVisible());

    // A later click opens it again.
    clock += std::chrono::milliseconds(50);
    // Now 100 ms after the press, and the click counts as a new one.
    item->click(QPoint(1210, 10));
    EXPECT_TRUE(menuBar.isPanelVisible());
    press(pressAt(QPoint(100, 500)));
    EXPECT_FALSE(menuBar.isPanelVisible());
    // Advances by exactly the grace period, so the click falls on its boundary, where it must open
    // the panel.
    clock += MenuBarController::kTrayClickGrace;
    item->click(QPoint(1210, 10));
    EXPECT_TRUE(menuBar.isPanelVisible());
}

TEST_F(MenuBarControllerTest, LosingActivationCountsAsAClickElsewhere)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    // Emits the application's signal by hand, so the test does not depend on a desktop that really
    // moves the focus.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(menuBar.isPanelVisible());

    // The same signal must leave a persistent panel alone; without that, a prompt would vanish as
    // soon as the user went on working elsewhere.
    menuBar.showPersistent();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(menuBar.isPanelVisible());
    // The tray item still closes a persistent panel, and closing makes it transient again.
    statusBar.last->click(kTrayItem.center());
    EXPECT_FALSE(menuBar.isPanelVisible());
    EXPECT_FALSE(menuBar.isPersistent());
}

TEST_F(MenuBarControllerTest, ScreenChangesCloseOnlyATransientPanel)
{
    MenuBarController &menuBar = setUpController();
    // A real `QScreen` is needed because the signal has to come from one. The geometry sent is the
    // current one, so the signal alone, without any change in size, is what closes the panel.
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    menuBar.showPersistent();
    emit screen->availableGeometryChanged(screen->availableGeometry());
    EXPECT_TRUE(menuBar.isPanelVisible());
    // Changes the mode without closing, so the second signal meets the same open panel and only
    // its persistence differs.
    menuBar.restoreTransientBehavior();
    emit screen->availableGeometryChanged(screen->availableGeometry());
    EXPECT_FALSE(menuBar.isPanelVisible());
}

TEST_F(MenuBarControllerTest, DesktopSwitchesCloseOnlyATransientPanel)
{
    MenuBarController &menuBar = setUpController();
    menuBar.showPersistent();
    desktops.switchDesktop();
    EXPECT_TRUE(menuBar.isPanelVisible());
    menuBar.restoreTransientBehavior();
    desktops.switchDesktop();
    EXPECT_FALSE(menuBar.isPanelVisible());
    // The monitors have to stop with the panel on this path too, not just when `close` is called.
    EXPECT_FALSE(menuBar.isClickMonitorRunning());
}

// A panel that bypasses the window manager (on the X server of some Wayland desktops) is never
// activated, so the app does not lose activation when the user goes to another window: the
// desktop activating another window closes it as a click elsewhere would, unless it is kept open.
// A managed panel learns it from its own activation instead (the desktop activates it first).
TEST_F(MenuBarControllerTest, AnotherWindowActivatedClosesATransientPanelThatBypassesTheWindowManager)
{
    struct Case {
        const char *name;
        bool bypassing;
        bool persistent;
        bool closes;
    };
    for (const Case &c : {Case{"bypassing", true, false, true}, Case{"bypassing, kept open", true, true, false},
                          Case{"managed", false, false, false}}) {
        SCOPED_TRACE(c.name);
        // The override is static and would carry over into later tests. The guard clears it at the
        // end of each round, also when an assertion returns early.
        const auto ask = qScopeGuard([] { platform::X11DesktopHints::setXWaylandForTesting(std::nullopt); });
        // Set before the controller is built, so that its panel is created under the setting.
        platform::X11DesktopHints::setXWaylandForTesting(c.bypassing);
        MenuBarController &menuBar = setUpController();
        EXPECT_EQ(menuBar.panel()->bypassesWindowManager(), c.bypassing);
        if (c.persistent)
            menuBar.showPersistent();
        else
            menuBar.show();
        ASSERT_TRUE(menuBar.isPanelVisible());
        desktops.activateAnotherWindow();
        // Gives a close that comes through the event loop time to happen, and in the two cases
        // that stay open gives a wrong one time to show.
        settle();
        EXPECT_EQ(menuBar.isPanelVisible(), !c.closes);
        EXPECT_EQ(menuBar.isClickMonitorRunning(), !c.closes);
        controller->teardown();
        controller.reset();
    }
}

TEST_F(MenuBarControllerTest, WhereDesktopSwitchesCannotBeSeenThatIsLoggedOnce)
{
    // As with the missing tray, the condition and the log capture come before the first `setup`,
    // and the second round must stay silent.
    desktops.following = false;
    LogCapture log;
    MenuBarController &menuBar = setUpController();
    menuBar.teardown();
    menuBar.setup();
    EXPECT_EQ(log.messages(QStringLiteral("menubar")).filter(QStringLiteral("Desktop switches cannot be followed")).size(),
              1);
}

// ---- the filter dropdown --------------------------------------------------------------------------

TEST_F(MenuBarControllerTest, DropdownFollowsTheStoreFlagUnderTheTrigger)
{
    MenuBarController &menuBar = setUpController();
    MenuBarDropdownController *dropdown = menuBar.dropdownController();

    // Not shown while the panel is hidden.
    store->setMenuBarFilterDropdownOpen(true);
    EXPECT_FALSE(dropdown->isVisible());
    // The flag stays in the store even when nothing is shown for it, so it is cleared before the
    // panel opens.
    store->setMenuBarFilterDropdownOpen(false);

    menuBar.show();
    // The trigger's position is known only after the list has been laid out, which needs the event
    // loop.
    settle();
    // The list's own filter trigger reported where it is, in the panel's top-left coordinates.
    auto *trigger = menuBar.rootView()->findChild<DropdownButton *>();
    ASSERT_NE(trigger, nullptr);
    const QRectF reported = dropdown->triggerFrame();
    EXPECT_EQ(reported, QRectF(trigger->mapTo(menuBar.panel(), QPoint(0, 0)), trigger->size()));

    store->setMenuBarFilterDropdownOpen(true);
    ASSERT_TRUE(dropdown->isVisible());
    const QRect panel = menuBar.panel()->geometry();
    const QRect frame = dropdown->panel()->geometry();
    // The dropdown starts 4 pixels below the trigger's lower left corner. With the panel at (880,
    // 28) and a trigger at (10, 10) that is 24 high, this gives (890, 66).
    EXPECT_EQ(frame.topLeft(), panel.topLeft() + reported.bottomLeft().toPoint() + QPoint(0, 4));
    EXPECT_EQ(frame.width(), 208);
    EXPECT_GE(frame.height(), 1);
    EXPECT_LE(frame.height(), 340);
    // Taking the focus could make the panel lose activation, which for a transient panel counts as
    // a click elsewhere.
    EXPECT_TRUE(dropdown->panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(dropdown->owns(dropdown->panel()->windowHandle()));
    EXPECT_FALSE(dropdown->owns(menuBar.panel()->windowHandle()));

    // The same frame again does not re-place it; a new one does.
    const int placements = dropdown->placements();
    // The placement counter shows what the geometry could not: placing it again at the same spot
    // would look no different.
    dropdown->updateTriggerFrame(reported);
    EXPECT_EQ(dropdown->placements(), placements);
    dropdown->updateTriggerFrame(reported.translated(20, 0));
    EXPECT_EQ(dropdown->panel()->geometry().left(), frame.left() + 20);

    // Leaving the list closes it.
    menuBar.viewModel()->navigateToMenu();
    // Leaving the page clears the store's flag as well as hiding the window; otherwise the
    // dropdown could reappear on the way back.
    EXPECT_FALSE(store->isMenuBarFilterDropdownOpen());
    EXPECT_FALSE(dropdown->isVisible());
}

TEST_F(MenuBarControllerTest, DropdownWithNoRoomLeftIsNotShown)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    MenuBarDropdownController *dropdown = menuBar.dropdownController();
    // The trigger's bottom lies below the screen's usable area.
    dropdown->setScreenArea([](const QPoint &) { return QRectF(0, 0, 1280, 60); });
    // With the panel's top at y 28, the trigger's bottom edge is at 28 + 40 + 24 = 92, already
    // past the area's end at 60. The height left is held at 0, not negative, and no frame is
    // given.
    dropdown->updateTriggerFrame(QRectF(10, 40, 80, 24));
    // Setting the flag asks for the dropdown but does not guarantee it: visibility also needs a
    // frame.
    store->setMenuBarFilterDropdownOpen(true);
    EXPECT_FALSE(dropdown->isVisible());
    EXPECT_FALSE(dropdown->placement().frame.has_value());
    EXPECT_EQ(dropdown->placement().maxHeight, 0);
}

TEST_F(MenuBarControllerTest, ChoosingAFilterClosesTheDropdownAtOnce)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    menuBar.dropdownController()->updateTriggerFrame(QRectF(10, 10, 80, 24));
    store->setMenuBarFilterDropdownOpen(true);
    ASSERT_TRUE(menuBar.dropdownController()->isVisible());
    IncidentTeamDropdown *list = menuBar.dropdownController()->dropdown();
    ASSERT_NE(list, nullptr);
    // An unset `std::function` throws when called, so the test stops here if the controller did
    // not connect the list.
    ASSERT_TRUE(list->onSelect);
    // Calls the handler directly instead of clicking a row. The two checks that follow run before
    // the event loop turns, which is what "at once" means here.
    list->onSelect(IncidentTeamFilter::team(QStringLiteral("team-1")));
    EXPECT_FALSE(store->isMenuBarFilterDropdownOpen());
    EXPECT_FALSE(menuBar.dropdownController()->isVisible());
    // The filter itself may change later than the dropdown closes. The result of the wait is not
    // used, because the comparison after it reports both values if the wait ran out.
    waitUntil([&] { return store->selectedFilter() == IncidentTeamFilter::team(QStringLiteral("team-1")); });
    EXPECT_EQ(store->selectedFilter(), IncidentTeamFilter::team(QStringLiteral("team-1")));
}

// ---- prompts --------------------------------------------------------------------------------------

TEST_F(MenuBarControllerTest, AnEscalationOpensPersistentlyAndAnAnswerEndsIt)
{
    MenuBarController &menuBar = setUpController();
    menuBar.showPersistent();
    // The persistence comes from the call before this one, and the prompt relies on it to survive
    // the press below.
    menuBar.viewModel()->showEscalationPrompt(linkedEscalation());
    auto *prompt = findIn<MenuBarEscalationPromptView>(menuBar.rootView());
    ASSERT_NE(prompt, nullptr);

    // A click elsewhere leaves the persistent prompt open.
    press(pressAt(QPoint(100, 500)));
    ASSERT_TRUE(menuBar.isPanelVisible());

    // The answer goes through a repository task, so the page changes only after the event loop has
    // run; hence the wait.
    prompt->button(MenuBarEscalationPromptView::Control::unavailable)->click();
    ASSERT_TRUE(waitUntil([&] { return menuBar.viewModel()->contentType() == ContentType::incidents(); }));
    ASSERT_EQ(escalations->calls.size(), 1);
    EXPECT_EQ(escalations->calls.first().escalationId, QStringLiteral("esc-1"));
    EXPECT_EQ(menuBar.viewModel()->contentType(), ContentType::incidents());
    // Exactly one entry: the answer must report the prompt as ended once, even though the page
    // change follows from it too.
    EXPECT_EQ(cleared, QStringList{QStringLiteral("esc-1")});
    // Answering takes the persistence away, so the panel behaves like an ordinary one from here
    // on.
    EXPECT_FALSE(menuBar.isPersistent());
    EXPECT_EQ(findIn<MenuBarEscalationPromptView>(menuBar.rootView()), nullptr);
}

TEST_F(MenuBarControllerTest, ClosingThePanelOnAShowingPromptEndsIt)
{
    MenuBarController &menuBar = setUpController();
    menuBar.showPersistent();
    menuBar.viewModel()->showEscalationPrompt(linkedEscalation());
    // The tray item closes even a persistent panel, which makes this the way to dismiss a prompt
    // without answering.
    statusBar.last->click(kTrayItem.center());
    EXPECT_FALSE(menuBar.isPanelVisible());
    // The id is reported although no button was pressed, so whoever listens learns that the prompt
    // is over.
    EXPECT_EQ(cleared, QStringList{QStringLiteral("esc-1")});
    EXPECT_FALSE(menuBar.isPersistent());
    EXPECT_EQ(menuBar.viewModel()->contentType(), ContentType::incidents());
    // Nothing is left behind to act on the escalation once its prompt has been dismissed.
    EXPECT_EQ(menuBar.viewModel()->escalationService(), nullptr);
}

// ---- quitting, tear-down, idling ------------------------------------------------------------------

TEST_F(MenuBarControllerTest, QuitClosesThePanelThenQuitsAFifthOfASecondLater)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    // Found by object name, since the menu can hold several rows of this type.
    auto *quitRow = findIn<NativeMenuItemRow>(menuBar.rootView(), QStringLiteral("quitRow"));
    ASSERT_NE(quitRow, nullptr);
    quitRow->click();
    EXPECT_FALSE(menuBar.isPanelVisible());
    EXPECT_EQ(quits, 0);
    // The manual timers move only here, so the delay is pinned from both sides: nothing at 199 ms,
    // and the quit at 199 + 1 = 200 ms.
    timers->advance(std::chrono::milliseconds(199));
    EXPECT_EQ(quits, 0);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarControllerTest, TeardownRemovesTheItemTheMonitorAndTheHostedView)
{
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    menuBar.teardown();
    // `last` turns null when the item is destroyed, so this shows the item is really gone and not
    // just hidden.
    EXPECT_TRUE(statusBar.last.isNull());
    EXPECT_EQ(menuBar.statusItem(), nullptr);
    EXPECT_EQ(pointer.monitorCount(), 0);
    EXPECT_FALSE(menuBar.isPanelVisible());
    EXPECT_EQ(menuBar.rootView(), nullptr);
    // Subscriptions ended: a pin no longer reaches the view model.
    pin(kFirst);
    // The view model itself outlives `teardown` and can still be read; it just no longer hears
    // from the store.
    EXPECT_EQ(menuBar.viewModel()->contentType(), ContentType::incidents());
}

TEST_F(MenuBarControllerTest, AnUnchangedStoreUpdateRedrawsNothing)
{
    // The focused search field's blinking cursor is the one thing that redraws on its own.
    const int flashTime = QApplication::cursorFlashTime();
    // Zero turns the blinking off in Qt. The setting belongs to the whole application, so the
    // guard below puts the old value back for later tests.
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    // Filled before `setUpController`, so that the first fetch already finds it and no later one
    // brings a change.
    incidents->listed = {makeIncident(QStringLiteral("inc-9"), QStringLiteral("INC-9"))};
    MenuBarController &menuBar = setUpController();
    menuBar.show();
    // The list's first fetch lands and the screen settles: the refresh shimmer fades out over
    // 0.6 s after the fetch.
    waitUntil([] { return false; }, std::chrono::milliseconds(1200));
    const int paints = menuBar.panel()->paintCount();
    const int builds = menuBar.rootView()->pageBuilds();
    // If the panel had never painted, both counts would stay at zero and the comparison at the end
    // would prove nothing.
    ASSERT_GT(paints, 0);
    for (int i = 0; i < 3; ++i) {
        // What a poll that brings nothing new does to the store.
        store->setPinnedIncident(store->pinnedIncident(), store->pinnedIncidentEvents(), false);
        store->setMenuBarFilterDropdownOpen(false);
        // Runs the event loop in each round, so a repaint that was asked for happens and is
        // counted before the next update.
        QCoreApplication::processEvents();
    }
    // Catches redraws that come a little later, from a task or a short timer.
    settle();
    EXPECT_EQ(menuBar.panel()->paintCount(), paints);
    // A page rebuilt with the same content could look identical on screen, so rebuilds are counted
    // separately from paints.
    EXPECT_EQ(menuBar.rootView()->pageBuilds(), builds);
}
