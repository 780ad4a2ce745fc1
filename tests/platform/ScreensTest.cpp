/*
 * Checks how screens are classified and identified, using made-up ScreenInfo values instead of
 * real displays. Built-in panels are told by connector name alone, while a display's id follows
 * its serial number and falls back on the connector when there is none. FakeScreens supplies the
 * screen list for the one function that takes no screen as argument.
 */
#include "platform/Screens.h"
#include "support/PlatformDoubles.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace quellix::platform;
using quellix::test::FakeScreens;

TEST(ScreensTest, BuiltInPanelsAreKnownByTheirConnector)
{
    // The spellings vary in case and in the dash before the number. An empty name counts as
    // external.
    const struct {
        const char *connector;
        bool builtin;
    } cases[] = {
        {"eDP-1", true}, {"eDP1", true}, {"LVDS-1", true}, {"lvds1", true}, {"DSI-1", true},
        {"DP-1", false}, {"HDMI-A-1", false}, {"DVI-I-1", false}, {"Virtual-1", false}, {"", false},
    };
    for (const auto &c : cases) {
        ScreenInfo screen;
        screen.name = QString::fromLatin1(c.connector);
        EXPECT_EQ(isBuiltinDisplay(screen), c.builtin) << c.connector;
    }
}

TEST(ScreensTest, BuiltinIfActiveIsTheFirstBuiltInScreen)
{
    FakeScreens screens;
    const ScreenInfo external = FakeScreens::make(QStringLiteral("DP-1"), QStringLiteral("1"), QRect(0, 0, 10, 10));
    const ScreenInfo laptop = FakeScreens::make(QStringLiteral("eDP-1"), QStringLiteral("2"), QRect(10, 0, 10, 10));
    // builtinIfActive() takes no argument, so its answer changes only through the fake's list.
    screens.list = {external};
    EXPECT_EQ(builtinIfActive(), std::nullopt);
    screens.list = {external, laptop};
    EXPECT_EQ(builtinIfActive(), std::optional<ScreenInfo>(laptop));
}

TEST(ScreensTest, DisplayIdentifierIsStableAndFollowsTheDisplayNotThePort)
{
    const ScreenInfo a = FakeScreens::make(QStringLiteral("DP-1"), QStringLiteral("SN1"), QRect(0, 0, 10, 10));
    // Same serial number on another connector and at another position: neither may change the id.
    ScreenInfo aOnAnotherPort = a;
    aOnAnotherPort.name = QStringLiteral("HDMI-1");
    aOnAnotherPort.geometry = QRect(500, 0, 10, 10);
    const ScreenInfo b = FakeScreens::make(QStringLiteral("DP-1"), QStringLiteral("SN2"), QRect(0, 0, 10, 10));

    const auto id = stableDisplayId(a);
    ASSERT_TRUE(id.has_value());
    // Upper-case standard UUID form, the same in every run.
    EXPECT_FALSE(QUuid::fromString(*id).isNull());
    EXPECT_EQ(*id, id->toUpper());
    // 32 hex digits and 4 dashes make 36 characters, so the id carries no braces.
    EXPECT_EQ(id->size(), 36);
    EXPECT_EQ(stableDisplayId(a), id);
    EXPECT_EQ(stableDisplayId(aOnAnotherPort), id);
    EXPECT_NE(stableDisplayId(b), id);

    // Without a serial number, identical displays on two ports stay apart.
    ScreenInfo noSerial1 = a, noSerial2 = aOnAnotherPort;
    // With the serial numbers gone, the two copies still differ in connector name and position.
    noSerial1.serialNumber.clear();
    noSerial2.serialNumber.clear();
    ASSERT_TRUE(stableDisplayId(noSerial1).has_value());
    EXPECT_NE(stableDisplayId(noSerial1), stableDisplayId(noSerial2));

    // A screen without any details gets no id, rather than one that all such screens would share.
    EXPECT_EQ(stableDisplayId(ScreenInfo{}), std::nullopt);
}
