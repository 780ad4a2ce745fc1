#include "platform/LinuxDesktopSwitches.h"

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

// Writes the root window's current desktop as a window manager does (Xvfb runs none).
void publishCurrentDesktop(std::optional<quint32> desktop)
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    if (desktop)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &*desktop);
    else
        xcb_delete_property(c, root, atom->atom);
    std::free(atom);
    xcb_flush(c);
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
