#include "platform/LinuxDesktopSwitches.h"
#include "platform/X11DesktopHints.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace quellix::platform;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atomNamed(const char *name)
{
    xcb_connection_t *c = connection();
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = atom ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);
    return result;
}

// Writes a 32-bit property of `window` (none deletes it), as a window manager does (Xvfb runs none).
void publish(xcb_window_t window, const char *name, xcb_atom_t type, std::optional<quint32> value)
{
    xcb_connection_t *c = connection();
    const xcb_atom_t atom = atomNamed(name);
    ASSERT_NE(atom, XCB_ATOM_NONE);
    if (value)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, type, 32, 1, &*value);
    else
        xcb_delete_property(c, window, atom);
    xcb_flush(c);
}

void publishCurrentDesktop(std::optional<quint32> desktop)
{
    publish(rootWindow(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, desktop);
}

void publishActiveWindow(std::optional<quint32> window)
{
    publish(rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
}

} // namespace

TEST(LinuxDesktopSwitchesTest, FollowsNothingWithoutAnX11Display)
{
    if (onX11())
        GTEST_SKIP() << "runs on the offscreen platform";
    LinuxDesktopSwitches switches;
    EXPECT_FALSE(switches.isFollowing());
    EXPECT_FALSE(switches.currentDesktop().has_value());
}

TEST(LinuxDesktopSwitchesTest, SwitchesArriveFromTheX11RootWindow)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X11 display";
    publishCurrentDesktop(std::nullopt);
    LinuxDesktopSwitches switches;
    ASSERT_TRUE(switches.isFollowing());
    EXPECT_FALSE(switches.currentDesktop().has_value());
    QSignalSpy spy(&switches, &DesktopSwitches::currentDesktopChanged);

    // A window manager starting to publish the number is no switch.
    publishCurrentDesktop(0);
    QTRY_COMPARE_WITH_TIMEOUT(switches.currentDesktop(), std::optional<quint32>(0), 3000);
    QTest::qWait(50);
    EXPECT_EQ(spy.size(), 0);

    publishCurrentDesktop(1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 3000);
    EXPECT_EQ(switches.currentDesktop(), std::optional<quint32>(1));

    // A change notice that leaves the number as it was is no switch.
    publishCurrentDesktop(1);
    publishCurrentDesktop(0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 3000);
    QTest::qWait(50);
    EXPECT_EQ(spy.size(), 2);
}

TEST(LinuxDesktopSwitchesTest, AnotherActiveWindowArrivesFromTheX11RootWindow)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X11 display";
    publishActiveWindow(0x400001);
    LinuxDesktopSwitches switches;
    ASSERT_TRUE(switches.isFollowing());
    QSignalSpy spy(&switches, &DesktopSwitches::activeWindowChanged);

    publishActiveWindow(0x400002);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 3000);
    // The same window again is no change; none at all (a window of another display server
    // activated, or the property cleared) is one.
    publishActiveWindow(0x400002);
    publishActiveWindow(0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 3000);
    publishActiveWindow(std::nullopt);
    QTest::qWait(50);
    EXPECT_EQ(spy.size(), 2);
    publishActiveWindow(0x400001);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 3000);
    publishActiveWindow(std::nullopt);
}

// The window manager's name comes from the window its check property names, only while that
// window names itself too (a window manager that has gone leaves a stale property behind).
TEST(X11DesktopHintsTest, TheWindowManagersNameComesFromItsCheckWindow)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X11 display";
    xcb_connection_t *c = connection();
    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, rootWindow(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name("wlroots wm");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, atomNamed("_NET_WM_NAME"), atomNamed("UTF8_STRING"), 8,
                        quint32(name.size()), name.constData());
    EXPECT_EQ(X11DesktopHints::windowManagerName(), QString());

    publish(rootWindow(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, check);
    EXPECT_EQ(X11DesktopHints::windowManagerName(), QString()) << "the check window does not name itself yet";
    publish(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, check);
    EXPECT_EQ(X11DesktopHints::windowManagerName(), QStringLiteral("wlroots wm"));
    // On this X server (not XWayland) no window manager misplaces windows, whatever its name.
    EXPECT_FALSE(X11DesktopHints::windowManagerMisplacesWindows());

    publish(rootWindow(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, std::nullopt);
    xcb_destroy_window(c, check);
    xcb_flush(c);
    EXPECT_EQ(X11DesktopHints::windowManagerName(), QString());
}
