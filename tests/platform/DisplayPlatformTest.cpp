#include "platform/DisplayPlatform.h"
#include "platform/X11DesktopHints.h"

#include <QList>
#include <gtest/gtest.h>

#include <cstring>

using namespace quellix::platform;

namespace {

struct PlatformCase {
    const char *name;
    DisplayPlatform::Environment environment;
    QList<QByteArray> arguments;
    std::optional<QByteArray> expected;
};

const DisplayPlatform::Environment kWaylandWithX{{}, ":0", "wayland-0", {}, "wayland"};

} // namespace

TEST(DisplayPlatformTest, AWaylandSessionWithAnXServerStartsOnItUnlessTheUserChose)
{
    const QList<PlatformCase> cases = {
        {"wayland session with XWayland", kWaylandWithX, {}, QByteArray("xcb;wayland")},
        {"wayland display without a session type", {{}, ":1", "wayland-1", {}, {}}, {}, QByteArray("xcb;wayland")},
        {"socket handed over by the compositor", {{}, ":0", {}, "5", {}}, {}, QByteArray("xcb;wayland")},
        {"session type alone", {{}, ":0", {}, {}, "wayland"}, {}, QByteArray("xcb;wayland")},
        {"app's own arguments kept", kWaylandWithX, {"quellix://show?inc=1"}, QByteArray("xcb;wayland")},
        {"no X display: Qt's own choice", {{}, {}, "wayland-0", {}, "wayland"}, {}, std::nullopt},
        {"plain X11 session", {{}, ":0", {}, {}, "x11"}, {}, std::nullopt},
        {"no session information", {{}, ":0", {}, {}, {}}, {}, std::nullopt},
        {"user chose through the environment", {"wayland", ":0", "wayland-0", {}, "wayland"}, {}, std::nullopt},
        {"user chose offscreen", {"offscreen", ":0", "wayland-0", {}, "wayland"}, {}, std::nullopt},
        {"user chose on the command line", kWaylandWithX, {"-platform", "wayland"}, std::nullopt},
        {"user chose with two dashes", kWaylandWithX, {"--platform", "wayland"}, std::nullopt},
    };
    for (const PlatformCase &c : cases)
        EXPECT_EQ(DisplayPlatform::preferredPlatforms(c.environment, c.arguments), c.expected) << c.name;
}

TEST(DisplayPlatformTest, TheChoiceGoesBeforeTheAppsArgumentsAndNowhereElse)
{
    char program[] = "quellix-desktop";
    char link[] = "quellix://pin?inc=42";
    char *argv[] = {program, link, nullptr};

    DisplayPlatform::Arguments chosen(2, argv, kWaylandWithX);
    ASSERT_EQ(chosen.argc(), 4);
    EXPECT_STREQ(chosen.argv()[0], "quellix-desktop");
    EXPECT_STREQ(chosen.argv()[1], "-platform");
    EXPECT_STREQ(chosen.argv()[2], "xcb;wayland");
    EXPECT_STREQ(chosen.argv()[3], "quellix://pin?inc=42");
    EXPECT_EQ(chosen.argv()[4], nullptr);

    // The user's own choice, or a plain X11 session: the command line as it was.
    DisplayPlatform::Arguments kept(2, argv, {"wayland", ":0", "wayland-0", {}, "wayland"});
    ASSERT_EQ(kept.argc(), 2);
    EXPECT_STREQ(kept.argv()[0], "quellix-desktop");
    EXPECT_STREQ(kept.argv()[1], "quellix://pin?inc=42");
    EXPECT_EQ(kept.argv()[2], nullptr);
    // Copies: Qt may rewrite the list it is given without touching the process's own.
    EXPECT_NE(kept.argv()[1], link);
}

// The window managers that the menu-bar panel bypasses: those of Wayland desktops that do not put
// a managed window where it asks (measured: sway's centres it, weston's cascades it), and none of
// plain X11's.
TEST(DisplayPlatformTest, OnlyTheWindowManagersOfSomeWaylandDesktopsMisplaceWindows)
{
    struct Case {
        bool xwayland;
        const char *windowManager;
        bool misplaces;
    };
    for (const Case &c : {Case{true, "wlroots wm", true}, Case{true, "Weston WM", true}, Case{true, "", true},
                          Case{true, "GNOME Shell", false}, Case{true, "Mutter", false}, Case{true, "KWin", false},
                          Case{false, "Openbox", false}, Case{false, "", false}, Case{false, "wlroots wm", false}}) {
        EXPECT_EQ(X11DesktopHints::windowManagerMisplacesWindows(c.xwayland, QString::fromUtf8(c.windowManager)), c.misplaces)
            << "XWayland " << c.xwayland << ", window manager \"" << c.windowManager << '"';
    }
}

TEST(DisplayPlatformTest, TheWaylandOnlyStartUpLineSaysWhatTheDesktopDoesWithTheIslandAndTheKeyboard)
{
    // Without an X server the desktop gives the island the keyboard focus and the app cannot
    // decline it: the start-up line tells the user so, and how to get the keys back, beside
    // what works there.
    const QString line = DisplayPlatform::waylandOnlyNotice();
    for (const char *part : {"Running on Wayland without an X server", "the tray item", "the menu-bar panel",
                             "the keyboard focus", "no way to decline", "click the window you were typing in"})
        EXPECT_TRUE(line.contains(QLatin1String(part))) << part << " missing from: " << line.toStdString();
}
