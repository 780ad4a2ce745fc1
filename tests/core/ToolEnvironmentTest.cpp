#include "base/Settings.h"
#include "base/UIMode.h"
#include "base/testing/TestSeams.h"
#include "core/ToolEnvironment.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace quellix;

namespace {

TEST(ToolEnvironment, IsBuiltOnceAndAgainOnlyWhenAnInputChanges)
{
    test::ScopedTempHome home;
    UIModes::setCurrent(UIMode::notch);
    ToolEnvironment environment;
    const QProcessEnvironment first = environment.current();
    EXPECT_EQ(first.value(QStringLiteral("HOME")), home.home());
    EXPECT_EQ(first.value(QStringLiteral("QUELLIX_UI_MODE")), QStringLiteral("notch"));
    EXPECT_EQ(environment.builds(), 1);

    // Unchanged inputs: the same environment, not built again, however many runs.
    for (int run = 0; run < 20; ++run)
        EXPECT_EQ(environment.current(), first);
    EXPECT_EQ(environment.builds(), 1);

    struct Case {
        const char *what;
        std::function<std::shared_ptr<void>()> change; // the change lasts while the result lives
        const char *variable;
        std::function<QString()> expected;
    };
    std::unique_ptr<test::ScopedTempHome> otherHome;
    const Case cases[] = {
        {"the stored UI mode",
         [] {
             UIModes::setCurrent(UIMode::menuBar);
             return std::shared_ptr<void>();
         },
         "QUELLIX_UI_MODE", [] { return QStringLiteral("menuBar"); }},
        {"a variable of the app's environment",
         [] { return std::make_shared<test::ScopedEnvironmentVariable>("QUELLIX_TOOL_ENV_PROBE", QByteArray("changed")); },
         "QUELLIX_TOOL_ENV_PROBE", [] { return QStringLiteral("changed"); }},
        {"the account's home folder",
         [&] {
             otherHome = std::make_unique<test::ScopedTempHome>();
             return std::shared_ptr<void>();
         },
         "HOME", [&] { return otherHome->home(); }},
    };
    int builds = environment.builds();
    for (const Case &c : cases) {
        const auto change = c.change();
        const QProcessEnvironment changed = environment.current();
        EXPECT_EQ(changed.value(QString::fromLatin1(c.variable)), c.expected()) << c.what;
        EXPECT_EQ(environment.builds(), ++builds) << c.what;
        environment.current();
        EXPECT_EQ(environment.builds(), builds) << c.what << ": built once for the change";
    }
    // The variable's case ended: its removal is a change too.
    EXPECT_FALSE(environment.current().contains(QStringLiteral("QUELLIX_TOOL_ENV_PROBE")));
    otherHome.reset();
}

TEST(ToolEnvironment, AsksTheUserDatabaseForTheAccountsHomeOnceNotOnEveryRun)
{
    // Without the tests' override, as for every user: the account's home comes from the user
    // database (through NSS), and a poll's runs must not ask it each time.
    test::ScopedTempHome temporary;   // its end puts the tests' override back
    quellix::testing::overrideHomeDirectory({});
    ToolEnvironment environment;
    const int before = quellix::testing::userDatabaseLookupCount.load();
    QString home;
    for (int run = 0; run < 10; ++run)
        home = environment.current().value(QStringLiteral("HOME"));
    const int lookups = quellix::testing::userDatabaseLookupCount.load() - before;
    quellix::testing::overrideHomeDirectory(temporary.home());
    EXPECT_FALSE(home.isEmpty());
    EXPECT_LE(lookups, 1);
}

} // namespace
