/*
 * Checks how stored preferences become a UI mode, how strictly typed readers treat stored text,
 * and where the home directory is taken from. The tests work inside a ScopedTempHome, so
 * preferences land in a throwaway settings file, which a raw QSettings or QFile can also change
 * from outside the preferences code. The mode is cached between reads, so the order of writes and
 * reads matters in the caching test.
 */
#include "base/HomeDirectory.h"
#include "base/Settings.h"
#include "base/UIMode.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quellix;

TEST(UIModeTest, StoredValueMapsExactlyAndDefaultsToNotch)
{
    struct Case {
        std::optional<QString> stored;
        UIMode expected;
    };
    const Case cases[] = {
        {std::nullopt, UIMode::notch},
        {QStringLiteral("notch"), UIMode::notch},
        {QStringLiteral("menuBar"), UIMode::menuBar},
        {QStringLiteral("MenuBar"), UIMode::notch},
        {QStringLiteral("menubar"), UIMode::notch},
        {QStringLiteral(""), UIMode::notch},
    };
    for (const Case &c : cases) {
        // A new home for each row, so a row sees only the value it stored itself.
        test::ScopedTempHome home;
        if (c.stored)
            Settings::write(QStringLiteral("UIMode"), *c.stored);
        EXPECT_EQ(UIModes::current(), c.expected) << c.stored.value_or(QStringLiteral("<absent>")).toStdString();
    }
}

TEST(UIModeTest, WrittenModeSurvivesAFreshSettingsReader)
{
    test::ScopedTempHome home;
    UIModes::setCurrent(UIMode::menuBar);
    // Reading the raw key pins down the stored name and spelling, not just that setCurrent and
    // current agree with each other.
    QSettings second(home.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(second.value(QStringLiteral("UIMode")).toString(), QStringLiteral("menuBar"));
    EXPECT_EQ(UIModes::current(), UIMode::menuBar);
}

// Every tool run asks for the mode, and it changes only through this process: the file is read
// once, and again after each change this process makes through the preferences.
TEST(UIModeTest, TheModeIsReadOnceAndAgainAfterEachChangeThisProcessMakes)
{
    test::ScopedTempHome home;
    UIModes::setCurrent(UIMode::menuBar);
    // This read uses up the one fresh read that setCurrent calls for; without it the rewrite below
    // would be picked up.
    ASSERT_EQ(UIModes::current(), UIMode::menuBar);
    // The file changed behind the preferences' back is not read again.
    auto rewrite = [&](const QByteArray &text) {
        QFile file(home.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Ten seconds ahead, so even a coarse file timestamp shows the rewrite and the old answer
        // can't come from an unnoticed change.
        file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    };
    rewrite("[General]\nUIMode=notch\n");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(UIModes::current(), UIMode::menuBar);

    struct Case {
        const char *what;
        std::function<void()> change;
        UIMode expected;
    };
    // Lives outside the table so that the second home is still in place when current() runs after
    // change() has returned.
    std::unique_ptr<test::ScopedTempHome> otherHome;
    // Expected modes alternate from a starting menuBar: notch, menuBar, notch and so on. A stale
    // value from the row before therefore fails the next one, and the rows must stay in this
    // order.
    const Case cases[] = {
        {"the mode stored", [] { UIModes::setCurrent(UIMode::notch); }, UIMode::notch},
        {"the key written", [] { Settings::write(QStringLiteral("UIMode"), QStringLiteral("menuBar")); }, UIMode::menuBar},
        {"the key removed", [] { Settings::remove(QStringLiteral("UIMode")); }, UIMode::notch},
        {"another key written, the file read again with it",
         [&] {
             rewrite("[General]\nUIMode=menuBar\n");
             Settings::write(QStringLiteral("NotificationsMuted"), true);
         },
         UIMode::menuBar},
        {"every preference cleared (factory reset)", [] { Settings::clear(); }, UIMode::notch},
        {"another preferences file",
         [&] {
             otherHome = std::make_unique<test::ScopedTempHome>();
             // Nothing goes through Settings here, so the new home alone has to cause the reread.
             // The destructor of raw writes the file as the lambda returns, before current() is
             // asked.
             QSettings raw(otherHome->settingsFile(), QSettings::IniFormat);
             raw.setValue(QStringLiteral("UIMode"), QStringLiteral("menuBar"));
         },
         UIMode::menuBar},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_EQ(UIModes::current(), c.expected) << c.what;
    }
    otherHome.reset();
}

TEST(SettingsTest, TypedReadersParseStoredTextStrictly)
{
    test::ScopedTempHome home;
    {
        // Written as another process would leave it: everything is text in the INI file.
        QSettings raw(home.settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("flag"), QStringLiteral("true"));
        raw.setValue(QStringLiteral("notflag"), QStringLiteral("yes"));
        raw.setValue(QStringLiteral("number"), QStringLiteral("42"));
        raw.setValue(QStringLiteral("notnumber"), QStringLiteral("42abc"));
        raw.sync();
    }
    EXPECT_EQ(Settings::readBool(QStringLiteral("flag")), std::optional<bool>(true));
    // Text that is only partly valid counts as absent: 42abc doesn't become 42.
    EXPECT_EQ(Settings::readBool(QStringLiteral("notflag")), std::nullopt);
    EXPECT_EQ(Settings::readInt(QStringLiteral("number")), std::optional<qint64>(42));
    EXPECT_EQ(Settings::readInt(QStringLiteral("notnumber")), std::nullopt);
    EXPECT_EQ(Settings::readBool(QStringLiteral("missing")), std::nullopt);
}

TEST(HomeDirectoryTest, FollowsTheTestSeamNotTheEnvironment)
{
    test::ScopedTempHome home;
    qputenv("HOME", "/nonexistent-container-home");
    EXPECT_EQ(HomeDirectory::real(), home.home());
    // Points HOME at a folder beside the temporary config folder, so the bogus path isn't left in
    // the environment.
    qputenv("HOME", qgetenv("XDG_CONFIG_HOME") + "/../home");
}
