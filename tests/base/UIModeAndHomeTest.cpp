#include "base/HomeDirectory.h"
#include "base/Settings.h"
#include "base/UIMode.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <gtest/gtest.h>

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
    QSettings second(home.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(second.value(QStringLiteral("UIMode")).toString(), QStringLiteral("menuBar"));
    EXPECT_EQ(UIModes::current(), UIMode::menuBar);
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
    qputenv("HOME", qgetenv("XDG_CONFIG_HOME") + "/../home");
}
