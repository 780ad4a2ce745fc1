// On a real X server (Xvfb) with a tray host: a click on the tray icon opens the panel under
// it and a second click closes it; screenshots of the panel go into the build tree for a person
// to look at. Skipped on the offscreen platform; ctest runs it under xvfb-run.

#include "menubar/MenuBarControllerSupport.h"

#include "menubar/LongTextPrompts.h"
#include "menubar/PanelGeometry.h"

#include "menubar/MenuBarDropdownController.h"
#include "menubar/MenuBarEscalationPromptView.h"
#include "menubar/MenuBarRootView.h"
#include "model/JsonDecode.h"
#include "platform/LinuxPointerSource.h"
#include "platform/X11DesktopHints.h"
#include "state/StoreTestSupport.h"
#include "views/IncidentListContent.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QResizeEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace quellix;
using namespace quellix::test;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool clickAt(const QPoint &point)
{
    const int rc = QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                      QStringLiteral("click"), QStringLiteral("1")});
    return rc == 0;
}

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The whole screen, as a person would see it; under a window manager the name says so.
bool saveScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QString wm = qEnvironmentVariable("QUELLIX_TRAY_WM");
    return screen && screen->grabWindow(0).save(screenshotPath(wm.isEmpty() ? name : name + QLatin1Char('-') + wm));
}

// Turns the wheel down `notches` times with the pointer at `point`.
bool wheelDownAt(const QPoint &point, int notches)
{
    const int rc = QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                      QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
                                      QStringLiteral("--delay"), QStringLiteral("2"), QStringLiteral("5")});
    return rc == 0;
}

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where the panel's top edge belongs: 4 below the tray item, or 4 below the top of the screen's
// available area without one.
int expectedTop(const MenuBarController &menuBar)
{
    const auto item = menuBar.statusItem() ? menuBar.statusItem()->geometry() : std::nullopt;
    if (item && item->top() <= 4)
        return std::max(availableArea().top(), item->bottom() + 1 + 4);
    return availableArea().top() + 4;
}

QString fileName(const char *caseName)
{
    return QString::fromLatin1(caseName).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
}

Incident listedIncident(const QString &id, const QString &name)
{
    return json::decodeValue<Incident>(QJsonValue(incidentJson(id, QStringLiteral("st-active"), name)));
}

} // namespace

class TrayXvfb : public MenuBarControllerFixture {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs an X server (run through ctest's xvfb entries)";
        MenuBarControllerFixture::SetUp();
        // The real desktop services, not the doubles: uninstall them.
        platform::Screens::setInstance(nullptr);
        platform::PointerSource::setInstance(&realPointer);
        platform::StatusBar::setInstance(nullptr);
        incidents->listed = {listedIncident(QStringLiteral("101"), QStringLiteral("Checkout latency above 2 s")),
                             listedIncident(QStringLiteral("102"), QStringLiteral("Payments webhook failures"))};
    }
    void TearDown() override
    {
        if (!onX11())
            return;
        MenuBarControllerFixture::TearDown();
        platform::PointerSource::setInstance(&pointer);
    }
    // A page of the first listed incident, which opens the panel persistently on its prompt.
    void openOnPage(MenuBarController &menuBar, const QString &id)
    {
        Escalation escalation = makeEscalation(id);
        escalation.title = QStringLiteral("Checkout latency above 2 s");
        escalation.incident = incidents->listed.first();
        escalation.canAcknowledge = true;
        menuBar.showPersistent();
        menuBar.viewModel()->showEscalationPrompt(escalation);
    }

    platform::LinuxPointerSource realPointer;
};

TEST_F(TrayXvfb, ClickOnTheTrayIconOpensThePanelUnderItAndASecondClickClosesIt)
{
    if (qEnvironmentVariable("QUELLIX_EXPECT_TRAY") != QLatin1String("1"))
        GTEST_SKIP() << "no tray host started";
    // The host may take a while to own the tray selection when the whole suite runs in parallel.
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::minutes(2)));
    MenuBarController &menuBar = setUpController();
    platform::StatusItem *item = menuBar.statusItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitUntil([item] { return item->geometry().has_value(); }, std::chrono::minutes(2)));
    const QRect icon = *item->geometry();

    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    waitUntil([] { return false; }, std::chrono::milliseconds(400));
    const QRect panel = menuBar.panel()->geometry();
    // Under the icon, 4 points below it, inside the screen.
    EXPECT_EQ(panel.top(), icon.bottom() + 1 + 4);
    EXPECT_LE(panel.left(), icon.center().x());
    EXPECT_GE(panel.right(), icon.center().x());
    EXPECT_LE(panel.right(), QGuiApplication::primaryScreen()->availableGeometry().right());
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-list")));

    // The filter dropdown hangs under the list's trigger, as a window of its own.
    store->setMenuBarFilterDropdownOpen(true);
    ASSERT_TRUE(waitUntil([&] { return menuBar.dropdownController()->isVisible(); }, std::chrono::minutes(2)));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-dropdown")));
    // A press inside the panel away from the trigger (in the search field) closes it and leaves
    // the panel open.
    const QRect trigger = menuBar.dropdownController()->triggerFrame().toRect();
    ASSERT_TRUE(clickAt(panel.topLeft() + QPoint(300, trigger.center().y())));
    EXPECT_TRUE(waitUntil([&] { return !menuBar.dropdownController()->isVisible(); }, std::chrono::minutes(2)));
    EXPECT_TRUE(menuBar.isPanelVisible());

    // The second click on the icon closes the panel and does not reopen it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    waitUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_FALSE(menuBar.isPanelVisible());

    // Open again, then a click elsewhere on the screen closes it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    ASSERT_TRUE(clickAt(QPoint(100, 500)));
    EXPECT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::minutes(2)));

    // A page opens it persistently on the prompt.
    openOnPage(menuBar, QStringLiteral("esc-1"));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    waitUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_NE(menuBar.rootView()->findChild<MenuBarEscalationPromptView *>(), nullptr);
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-prompt")));
    // Clicks elsewhere leave a persistent panel open.
    ASSERT_TRUE(clickAt(QPoint(100, 500)));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(menuBar.isPanelVisible());
}

TEST_F(TrayXvfb, WithoutATrayHostTheAppStartsAndLogsIt)
{
    if (qEnvironmentVariable("QUELLIX_EXPECT_TRAY") == QLatin1String("1"))
        GTEST_SKIP() << "a tray host is running";
    LogCapture log;
    MenuBarController &menuBar = setUpController();
    EXPECT_EQ(log.messages(QStringLiteral("menubar")).filter(QStringLiteral("No system tray is available")).size(), 1);
    menuBar.show();
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    // The top-right corner of the screen, 4 points in.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(menuBar.panel()->geometry().topRight(), available.topRight() + QPoint(-4, 4));
    // On every desktop, like the tray it belongs to.
    EXPECT_EQ(platform::X11DesktopHints::desktopOf(menuBar.panel()), 0xFFFFFFFFu);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-no-tray")));
}

// Prompts with long service text, in the panel on a real X server (with and without a tray
// host and a window manager): every button is inside the panel, the panel inside the screen,
// and a real click reaches the button that sits furthest along its row.
TEST_F(TrayXvfb, LongTextPromptsShowEveryButtonAndTakeRealClicks)
{
    urls.handledSchemes = {QStringLiteral("https")};
    MenuBarController &menuBar = setUpController();
    MenuBarViewModel &vm = *menuBar.viewModel();
    for (const LongTextPrompt &c : longTextPrompts()) {
        SCOPED_TRACE(c.name);
        c.showIn(menuBar);
        ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
        // A loaded machine may take longer than a moment to lay the new prompt out.
        EXPECT_TRUE(waitUntil([&] { return laidOutWith(menuBar, c.buttons); }, std::chrono::minutes(2)));
        // The window is where the app put it (no window manager moved it) and fits the screen; a
        // window manager on a loaded machine takes its time to let it be.
        waitUntil([&] { return menuBar.panel()->y() == expectedTop(menuBar); }, std::chrono::minutes(2));
        EXPECT_EQ(menuBar.panel()->y(), expectedTop(menuBar));
        expectFullyShown(menuBar, availableArea(), c.buttons);
        EXPECT_TRUE(saveScreen(QStringLiteral("prompt-") + fileName(c.name)));

        // The last button of the row (the split button's leading part rather than its menu).
        QString target = c.buttons.last();
        if (target == QStringLiteral("More actions"))
            target = c.buttons.at(c.buttons.size() - 2);
        QAbstractButton *button = shownButton(menuBar, target);
        ASSERT_NE(button, nullptr);
        const int recorded = escalations->calls.size();
        ASSERT_TRUE(clickAt(globalRect(button).center()));
        if (c.escalation)
            EXPECT_TRUE(waitUntil([&] { return escalations->calls.size() > recorded; }, std::chrono::minutes(2)));
        else
            EXPECT_TRUE(waitUntil([&] { return vm.contentType().kind() != ContentType::Kind::eventExpanded; },
                                  std::chrono::minutes(2)));
        menuBar.close();
        ASSERT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    }
}

// The list with 24 and with 2,000 incidents: the panel hangs inside the screen, the wheel
// scrolls its column down to "Quit", and a real click on "Quit" ends the app.
TEST_F(TrayXvfb, TheListPanelFitsTheScreenAndTheWheelReachesQuit)
{
    MenuBarController &menuBar = setUpController();
    int expectedQuits = 0;
    for (const int count : {24, 2000}) {
        SCOPED_TRACE(count);
        incidents->listed = activeIncidents(count);
        menuBar.show();
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto *list = menuBar.rootView()->findChild<IncidentListContent *>();
                return menuBar.isPanelVisible() && list && list->model()->rowCount() > count;
            },
            std::chrono::minutes(2)));
        waitUntil([] { return false; }, std::chrono::milliseconds(400));
        const QRect panel = globalRect(menuBar.panel());
        EXPECT_EQ(panel.top(), expectedTop(menuBar));
        EXPECT_TRUE(availableArea().contains(panel))
            << panel.y() << " + " << panel.height() << " on " << availableArea().height();
        EXPECT_TRUE(saveScreen(QStringLiteral("list-") + QString::number(count)));

        QWidget *quit = menuBar.rootView()->findChild<QWidget *>(QStringLiteral("quitRow"));
        ASSERT_NE(quit, nullptr);
        for (int turn = 0; turn < 60 && !shownArea(menuBar).contains(globalRect(quit)); ++turn) {
            ASSERT_TRUE(wheelDownAt(panel.center(), 60));
            waitUntil([] { return false; }, std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(shownArea(menuBar).contains(globalRect(quit)));
        EXPECT_TRUE(saveScreen(QStringLiteral("list-") + QString::number(count) + QStringLiteral("-end")));
        ASSERT_TRUE(clickAt(globalRect(quit).center()));
        ASSERT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
        timers->advance(MenuBarRootView::kQuitDelay);
        EXPECT_EQ(quits, ++expectedQuits);
        // The app going inactive after the close reaches it a moment later (and would close a
        // panel opened again at once, as a click elsewhere).
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
    }
}

TEST_F(TrayXvfb, WithoutACompositorThePanelAndItsDropdownHaveRoundCornersNotBlackSquares)
{
    // Xvfb runs no compositor (openbox neither): the clear corners of the panel and of the filter
    // dropdown would show black, so both windows are cut to their rounded shape.
    ASSERT_FALSE(platform::X11DesktopHints::hasCompositor());
    MenuBarController &menuBar = setUpController();
    menuBar.showPersistent();
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
    store->setMenuBarFilterDropdownOpen(true);
    ASSERT_TRUE(waitUntil([&] { return menuBar.dropdownController()->isVisible(); }, std::chrono::seconds(5)));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-corners-without-compositor")));
    QWidget *dropdown = menuBar.panel()->findChild<MenuBarDropdownPanel *>();
    ASSERT_NE(dropdown, nullptr);
    for (QWidget *window : {static_cast<QWidget *>(menuBar.panel()), dropdown}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const QRegion shape = window->mask();
        ASSERT_FALSE(shape.isEmpty());
        const QRect r = window->rect();
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            EXPECT_FALSE(shape.contains(corner));
        EXPECT_TRUE(shape.contains(r.center()));
        EXPECT_TRUE(shape.contains(QPoint(r.center().x(), r.top())));
        EXPECT_TRUE(shape.contains(QPoint(r.left(), r.center().y())));
    }
    store->setMenuBarFilterDropdownOpen(false);
    menuBar.close();
}

TEST_F(TrayXvfb, APanelOpenedOnAPromptHasItsFinalHeightWhenItFirstShows)
{
    // A page in menu-bar mode opens the panel on its prompt (as the app routes it: the panel
    // first, then the prompt). Once the prompt is in, its buttons must not move: the height the
    // panel has then is the one it keeps.
    MenuBarController &menuBar = setUpController();
    QWidget *panel = menuBar.panel();
    openOnPage(menuBar, QStringLiteral("esc-grow"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(menuBar.isPanelVisible());
    const int first = panel->height();
    QElapsedTimer clock;
    clock.start();
    QStringList seen{QStringLiteral("0 ms: %1").arg(first)};
    while (clock.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (panel->height() != first && !seen.last().endsWith(u' ' + QString::number(panel->height())))
            seen << QStringLiteral("%1 ms: %2").arg(clock.elapsed()).arg(panel->height());
    }
    EXPECT_EQ(panel->height(), first) << seen.join(u", ").toStdString();
    EXPECT_EQ(seen.size(), 1) << seen.join(u", ").toStdString();
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-prompt-first-show")));
    menuBar.close();
}

// A window manager's report of a size it has already replaced (a synthetic ConfigureNotify, as
// openbox sends for a window it takes on while the app resizes it): the panel asks for its size
// once more and has it again; a second report right after is the window manager's word.
TEST_F(TrayXvfb, AStaleSizeReportedByTheWindowManagerIsAskedAwayOnce)
{
    MenuBarController &menuBar = setUpController();
    QWidget *panel = menuBar.panel();
    openOnPage(menuBar, QStringLiteral("esc-stale"));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::minutes(2)));
    waitUntil([] { return false; }, std::chrono::milliseconds(400));
    const int wanted = panel->height();
    ASSERT_GT(wanted, 100);

    // The heights the window system reported to the panel.
    struct Reports : QObject {
        QList<int> heights;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize && event->spontaneous())
                heights.append(static_cast<QResizeEvent *>(event)->size().height());
            return false;
        }
    } reports;
    panel->installEventFilter(&reports);
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const auto report = [&](int height) {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = xcb_window_t(panel->winId());
        event.window = xcb_window_t(panel->winId());
        event.x = int16_t(panel->x());
        event.y = int16_t(panel->y());
        event.width = uint16_t(panel->width());
        event.height = uint16_t(height);
        xcb_send_event(x11->connection(), false, event.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(x11->connection());
        return waitUntil([&] { return reports.heights.contains(height); }, std::chrono::minutes(2));
    };

    ASSERT_TRUE(report(wanted - 60)) << "the report did not reach the panel";
    EXPECT_TRUE(waitUntil([&] { return panel->height() == wanted; }, std::chrono::minutes(2)))
        << "the panel kept the stale height " << panel->height() << " instead of " << wanted;

    ASSERT_TRUE(report(wanted - 40));
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(panel->height(), wanted - 40) << "the panel asked again: beside a window manager that keeps its size it would never settle";
    panel->removeEventFilter(&reports);
    menuBar.close();
}
