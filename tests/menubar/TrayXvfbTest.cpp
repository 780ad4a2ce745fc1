// On a real X server (Xvfb) with a tray host: a click on the tray icon opens the panel under
// it and a second click closes it; screenshots of the panel go into the build tree for a person
// to look at. Skipped on the offscreen platform; ctest runs it under xvfb-run.

#include "menubar/MenuBarControllerSupport.h"

#include "menubar/MenuBarDropdownController.h"
#include "menubar/MenuBarEscalationPromptView.h"
#include "menubar/MenuBarRootView.h"
#include "model/JsonDecode.h"
#include "platform/LinuxPointerSource.h"
#include "platform/X11DesktopHints.h"
#include "state/StoreTestSupport.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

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

// The whole screen, as a person would see it.
bool saveScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(screenshotPath(name));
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

    platform::LinuxPointerSource realPointer;
};

TEST_F(TrayXvfb, ClickOnTheTrayIconOpensThePanelUnderItAndASecondClickClosesIt)
{
    if (qEnvironmentVariable("QUELLIX_EXPECT_TRAY") != QLatin1String("1"))
        GTEST_SKIP() << "no tray host started";
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)));
    MenuBarController &menuBar = setUpController();
    platform::StatusItem *item = menuBar.statusItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(waitUntil([item] { return item->geometry().has_value(); }, std::chrono::seconds(10)));
    const QRect icon = *item->geometry();

    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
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
    ASSERT_TRUE(waitUntil([&] { return menuBar.dropdownController()->isVisible(); }, std::chrono::seconds(5)));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-dropdown")));
    // A press inside the panel away from the trigger (in the search field) closes it and leaves
    // the panel open.
    const QRect trigger = menuBar.dropdownController()->triggerFrame().toRect();
    ASSERT_TRUE(clickAt(panel.topLeft() + QPoint(300, trigger.center().y())));
    EXPECT_TRUE(waitUntil([&] { return !menuBar.dropdownController()->isVisible(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(menuBar.isPanelVisible());

    // The second click on the icon closes the panel and does not reopen it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
    waitUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_FALSE(menuBar.isPanelVisible());

    // Open again, then a click elsewhere on the screen closes it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(clickAt(QPoint(100, 500)));
    EXPECT_TRUE(waitUntil([&] { return !menuBar.isPanelVisible(); }, std::chrono::seconds(5)));

    // A page opens it persistently on the prompt.
    Escalation escalation = makeEscalation(QStringLiteral("esc-1"));
    escalation.title = QStringLiteral("Checkout latency above 2 s");
    escalation.incident = incidents->listed.first();
    escalation.canAcknowledge = true;
    menuBar.showPersistent();
    menuBar.viewModel()->showEscalationPrompt(escalation);
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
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
    ASSERT_TRUE(waitUntil([&] { return menuBar.isPanelVisible(); }, std::chrono::seconds(5)));
    // The top-right corner of the screen, 4 points in.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(menuBar.panel()->geometry().topRight(), available.topRight() + QPoint(-4, 4));
    // On every desktop, like the tray it belongs to.
    EXPECT_EQ(platform::X11DesktopHints::desktopOf(menuBar.panel()), 0xFFFFFFFFu);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(saveScreen(QStringLiteral("panel-no-tray")));
}
