#include "base/DialogHelper.h"
#include "base/DisplayPreference.h"
#include "base/Settings.h"
#include "support/AwaitTask.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using test::FakeScreens;

namespace {
const platform::ScreenInfo kLaptop = FakeScreens::make(QStringLiteral("eDP-1"), QStringLiteral("L1"), QRect(0, 0, 1440, 900));
const platform::ScreenInfo kExternal =
    FakeScreens::make(QStringLiteral("DP-2"), QStringLiteral("E1"), QRect(1440, 0, 2560, 1440), QRect(1440, 32, 2560, 1408));
const platform::ScreenInfo kSecond = FakeScreens::make(QStringLiteral("HDMI-1"), QStringLiteral("E2"), QRect(4000, 0, 1920, 1080));

QString uuidOf(const platform::ScreenInfo &s)
{
    return *DisplayPreference::displayUUID(s);
}
} // namespace

TEST(DisplayPreferenceTest, ResolvesThePreferredScreenElseTheStableFallback)
{
    struct Case {
        const char *name;
        QList<platform::ScreenInfo> connected;
        std::optional<platform::ScreenInfo> main;
        std::optional<QString> stored;
        std::optional<platform::ScreenInfo> expected;
    };
    const QString unplugged = uuidOf(FakeScreens::make(QStringLiteral("DP-9"), QStringLiteral("GONE"), QRect()));
    const Case cases[] = {
        {"stored and connected", {kLaptop, kExternal, kSecond}, kLaptop, uuidOf(kSecond), kSecond},
        {"stored display unplugged, lid open", {kExternal, kLaptop}, kExternal, unplugged, kLaptop},
        {"stored display unplugged, lid closed", {kExternal}, kExternal, unplugged, kExternal},
        {"nothing stored, built-in wins over the list order", {kExternal, kLaptop}, kExternal, std::nullopt, kLaptop},
        {"nothing stored, no built-in: first screen", {kSecond, kExternal}, kExternal, std::nullopt, kSecond},
        {"no screen at all", {}, std::nullopt, uuidOf(kExternal), std::nullopt},
    };
    for (const Case &c : cases) {
        test::ScopedTempHome home;
        FakeScreens screens;
        screens.list = c.connected;
        screens.main = c.main;
        DisplayPreference::setPreferredDisplayID(c.stored);
        EXPECT_EQ(DisplayPreference::resolveScreen(), c.expected) << c.name;
        // Resolving never rewrites the stored choice.
        EXPECT_EQ(DisplayPreference::preferredDisplayID(), c.stored) << c.name;
    }
}

TEST(DisplayPreferenceTest, DefaultIsTheMainScreenAndNeverReplacesAStoredChoice)
{
    test::ScopedTempHome home;
    FakeScreens screens;
    screens.list = {kLaptop, kExternal};
    screens.main = kExternal;
    DisplayPreference::setDefaultIfNeeded();
    EXPECT_EQ(DisplayPreference::preferredDisplayID(), std::optional<QString>(uuidOf(kExternal)));

    DisplayPreference::setPreferredDisplayID(QStringLiteral("DISCONNECTED-DISPLAY"));
    DisplayPreference::setDefaultIfNeeded();
    EXPECT_EQ(DisplayPreference::preferredDisplayID(), std::optional<QString>(QStringLiteral("DISCONNECTED-DISPLAY")));
}

TEST(DisplayPreferenceTest, DefaultStoresNothingWithoutAnIdentifiableMainScreen)
{
    test::ScopedTempHome home;
    FakeScreens screens;
    DisplayPreference::setDefaultIfNeeded();
    EXPECT_FALSE(Settings::contains(QStringLiteral("PreferredDisplayID")));

    screens.main = platform::ScreenInfo{}; // reports no connector, maker, model or serial
    DisplayPreference::setDefaultIfNeeded();
    EXPECT_FALSE(Settings::contains(QStringLiteral("PreferredDisplayID")));
}

TEST(DisplayPreferenceTest, AvailableScreensListsNamesAndIdentifiersInOrder)
{
    FakeScreens screens;
    platform::ScreenInfo bare;
    bare.name = QStringLiteral("Virtual-1");
    screens.list = {kExternal, bare};
    const auto available = DisplayPreference::availableScreens();
    ASSERT_EQ(available.size(), 2);
    EXPECT_EQ(available[0].screen, kExternal);
    EXPECT_EQ(available[0].name, QStringLiteral("Maker Model DP-2"));
    EXPECT_EQ(available[0].uuid, std::optional<QString>(uuidOf(kExternal)));
    EXPECT_EQ(available[1].name, QStringLiteral("Virtual-1"));
    EXPECT_TRUE(available[1].uuid.has_value());
}

TEST(DisplayPreferenceTest, CentredOriginUsesTheVisibleFrame)
{
    EXPECT_EQ(centeredOrigin(QSize(400, 200), QRect(1440, 32, 2560, 1408)), QPoint(1440 + 1280 - 200, 32 + 704 - 100));
    EXPECT_EQ(centeredOrigin(QSize(101, 51), QRect(0, 0, 200, 100)), QPoint(50, 25)); // 49.5 and 24.5 round up
}

TEST(DialogHelperTest, AlertsCarryTheirButtonsStyleAndPlacement)
{
    test::ScopedTempHome home;
    FakeScreens screens;
    screens.list = {kLaptop, kExternal};
    DisplayPreference::setPreferredDisplayID(uuidOf(kExternal));
    test::FakeDialogs dialogs;
    dialogs.answers = {0, 0, 1, 1};

    DialogHelper::showInfo(QStringLiteral("Saved"), QStringLiteral("All good"));
    DialogHelper::showError(QStringLiteral("Failed"), QStringLiteral("Disk full"), true);
    int reset = -1;
    int other = -1;
    DialogHelper::showConfirmation(QStringLiteral("Reset?"), QStringLiteral("Everything goes"),
                                   {QStringLiteral("Cancel"), QStringLiteral("Factory reset")},
                                   DialogHelper::AlertStyle::critical, 1, true, [&](int chosen) { reset = chosen; });
    DialogHelper::showConfirmation(QStringLiteral("Create?"), QString(),
                                   {QStringLiteral("Create directory"), QStringLiteral("Cancel")},
                                   DialogHelper::AlertStyle::warning, 2, false, [&](int chosen) { other = chosen; });
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(other, 1);

    ASSERT_EQ(dialogs.shown.size(), 4);
    const auto &info = dialogs.shown[0];
    EXPECT_EQ(info.title, QStringLiteral("Saved"));
    EXPECT_EQ(info.message, QStringLiteral("All good"));
    EXPECT_EQ(info.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(info.style, DialogHelper::AlertStyle::informational);
    EXPECT_FALSE(info.alwaysOnTop);
    EXPECT_EQ(info.centerIn, std::optional<QRect>(kExternal.availableGeometry));

    EXPECT_EQ(dialogs.shown[1].style, DialogHelper::AlertStyle::critical);
    EXPECT_EQ(dialogs.shown[1].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(dialogs.shown[1].alwaysOnTop);

    EXPECT_EQ(dialogs.shown[2].destructiveButtonIndex, std::optional<int>(1));
    EXPECT_TRUE(dialogs.shown[2].alwaysOnTop);
    // A destructive index equal to the number of buttons marks none.
    EXPECT_EQ(dialogs.shown[3].destructiveButtonIndex, std::nullopt);
    EXPECT_EQ(dialogs.shown[3].style, DialogHelper::AlertStyle::warning);
}

TEST(DialogHelperTest, AlertWithoutAnyScreenIsStillShown)
{
    FakeScreens screens;
    test::FakeDialogs dialogs;
    DialogHelper::showInfo(QStringLiteral("t"), QStringLiteral("m"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].centerIn, std::nullopt);
}

// A coroutine awaiting a confirmation rests until the alert is answered, however late, and goes
// on with the chosen button; an answer given at once goes on without resting.
TEST(DialogHelperTest, ACoroutineAwaitingAConfirmationGoesOnWithTheAnswer)
{
    FakeScreens screens;
    test::FakeDialogs dialogs;
    QStringList steps;
    const auto ask = [&]() -> QCoro::Task<int> {
        steps << QStringLiteral("asked");
        DialogHelper::Confirmation asking =
            DialogHelper::confirmation(QStringLiteral("Codex settings not found"), QString(),
                                       {QStringLiteral("Create directory"), QStringLiteral("Cancel")},
                                       DialogHelper::AlertStyle::informational, std::nullopt, true);
        const int chosen = co_await asking;
        steps << QStringLiteral("answered %1").arg(chosen);
        co_return chosen;
    };

    dialogs.holdAnswers = true;
    QCoro::Task<int> held = ask();
    EXPECT_EQ(steps, QStringList{QStringLiteral("asked")});
    ASSERT_EQ(dialogs.openAlerts.size(), 1);
    EXPECT_EQ(dialogs.shown.last().title, QStringLiteral("Codex settings not found"));
    EXPECT_TRUE(dialogs.answerAlert(1));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("asked"), QStringLiteral("answered 1")}));
    EXPECT_EQ(test::awaitTask(std::move(held)).value, std::optional<int>(1));

    steps.clear();
    dialogs.holdAnswers = false;
    dialogs.answers = {0};
    EXPECT_EQ(test::awaitTask(ask()).value, std::optional<int>(0));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("asked"), QStringLiteral("answered 0")}));
}
