/*
 * Exercises the one-time copy of preferences from an old sandbox container into Settings. A
 * FixtureSource stands in for the old file: it supplies the bundle identifier and entries, and
 * records which paths were read and removed, so the tests can see how far a run went. The
 * DataMigrationVersion setting ties runs together: a completed run records 1, and a run that finds
 * 1 or 2 there leaves the source unread. A temporary home per scenario keeps its settings apart
 * from the others.
 */
#include "base/SandboxContainerMigration.h"
#include "base/Settings.h"
#include "base/UITestMode.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

// The old preferences file as a fixture: what it holds, and what the migration did to it.
class FixtureSource : public SandboxContainerMigration::Source {
public:
    std::optional<QString> bundleIdentifier() const override { return bundleId; }
    std::optional<QVariantMap> read(const QString &path) const override
    {
        // Noted whatever the result, so an attempt that finds no file still counts as a read; the
        // list is mutable because read() is const.
        readPaths.append(path);
        return entries;
    }
    // Only takes note of the path: entries stay readable, so a second run could copy them again if
    // the version did not stop it.
    void remove(const QString &path) override { removedPaths.append(path); }

    std::optional<QString> bundleId = QStringLiteral("com.quellix.desktop");
    // nullopt stands for no old file, an empty map for a file without keys; the latter is still
    // removed.
    std::optional<QVariantMap> entries;
    mutable QStringList readPaths;
    QStringList removedPaths;
};

const QString kMigrationCategory = QStringLiteral("migration");

} // namespace

TEST(SandboxContainerMigrationTest, CopiesOnlyOurUnsetKeysThenDeletesTheOldFile)
{
    test::ScopedTempHome home;
    test::LogCapture log;
    Settings::write(QStringLiteral("UIMode"), QStringLiteral("notch"));
    FixtureSource source;
    source.entries = QVariantMap{
        {QStringLiteral("UIMode"), QStringLiteral("menuBar")}, // already set here: kept, not counted
        {QStringLiteral("SetupCompleted"), true},
        {QStringLiteral("NoticeDismissed_abc"), true},
        {QStringLiteral("MenuBarFirstOpenComplete"), false},
        {QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("en")}}, // not ours
        {QStringLiteral("XNoticeDismissed_abc"), true},                         // prefix must lead
    };

    SandboxContainerMigration::runIfNeeded(source);

    const QString expectedPath = home.home()
        + QStringLiteral("/Library/Containers/com.quellix.desktop/Data/Library/Preferences/com.quellix.desktop.plist");
    EXPECT_EQ(source.readPaths, QStringList{expectedPath});
    EXPECT_EQ(source.removedPaths, QStringList{expectedPath});
    EXPECT_EQ(Settings::readString(QStringLiteral("UIMode")), std::optional<QString>(QStringLiteral("notch")));
    EXPECT_EQ(Settings::readBool(QStringLiteral("SetupCompleted")), std::optional<bool>(true));
    EXPECT_EQ(Settings::readBool(QStringLiteral("NoticeDismissed_abc")), std::optional<bool>(true));
    // A stored false is copied like any other value; copying only true values would leave nullopt
    // here.
    EXPECT_EQ(Settings::readBool(QStringLiteral("MenuBarFirstOpenComplete")), std::optional<bool>(false));
    EXPECT_FALSE(Settings::contains(QStringLiteral("AppleLanguages")));
    EXPECT_FALSE(Settings::contains(QStringLiteral("XNoticeDismissed_abc")));
    EXPECT_EQ(Settings::readInt(QStringLiteral("DataMigrationVersion")), std::optional<qint64>(1));
    // Three of the six entries count: SetupCompleted, NoticeDismissed_abc and
    // MenuBarFirstOpenComplete. UIMode was set already, and the last two are not keys the
    // migration takes.
    EXPECT_EQ(log.messages(kMigrationCategory), (QStringList{QStringLiteral("Sandbox container plist found, migrating UserDefaults"),
                                                    QStringLiteral("Sandbox migration complete (3 keys)")}));

    // Once done, never again.
    source.entries = QVariantMap{{QStringLiteral("PreferredDisplayID"), QStringLiteral("X")}};
    SandboxContainerMigration::runIfNeeded(source);
    // Still the one path from the first run: the second stopped before it read the source.
    EXPECT_EQ(source.readPaths.size(), 1);
    EXPECT_FALSE(Settings::contains(QStringLiteral("PreferredDisplayID")));
}

TEST(SandboxContainerMigrationTest, EndsWithVersionOneOnEveryPath)
{
    struct Case {
        const char *name;
        std::optional<QString> bundleId;
        std::optional<QVariantMap> entries;
        QStringList expectedLog;
        bool expectRemoved;
    };
    const Case cases[] = {
        {"no old file", QStringLiteral("com.quellix.desktop"), std::nullopt, {}, false},
        {"no bundle identifier", std::nullopt, QVariantMap{{QStringLiteral("UIMode"), QStringLiteral("menuBar")}},
         {QStringLiteral("No bundle identifier; skipping sandbox migration")}, false},
        {"empty old file", QStringLiteral("id"), QVariantMap{},
         {QStringLiteral("Sandbox container plist found, migrating UserDefaults"),
          QStringLiteral("Sandbox migration complete (0 keys)")}, true},
    };
    for (const Case &c : cases) {
        // Needed anew for each row, as the version written by the previous one would make
        // runIfNeeded() stop early.
        test::ScopedTempHome home;
        test::LogCapture log;
        FixtureSource source;
        source.bundleId = c.bundleId;
        source.entries = c.entries;
        SandboxContainerMigration::runIfNeeded(source);
        EXPECT_EQ(Settings::readInt(QStringLiteral("DataMigrationVersion")), std::optional<qint64>(1)) << c.name;
        EXPECT_EQ(log.messages(kMigrationCategory), c.expectedLog) << c.name;
        EXPECT_EQ(!source.removedPaths.isEmpty(), c.expectRemoved) << c.name;
        // Matters for the row without a bundle identifier, whose source does hold UIMode: without
        // an identifier nothing is copied.
        EXPECT_FALSE(Settings::contains(QStringLiteral("UIMode"))) << c.name;
    }
}

TEST(SandboxContainerMigrationTest, SkipsInUITestModeAndWhenAlreadyDone)
{
    {
        test::ScopedTempHome home;
        FixtureSource source;
        source.entries = QVariantMap{{QStringLiteral("UIMode"), QStringLiteral("menuBar")}};
        quellix::testing::setUITestMode(true);
        SandboxContainerMigration::runIfNeeded(source);
        // The mode would outlast this block unless reset, and later runs would skip as well.
        quellix::testing::setUITestMode(false);
        EXPECT_TRUE(source.readPaths.isEmpty());
        // The skip leaves no version behind, so it does not mark the migration as done.
        EXPECT_FALSE(Settings::contains(QStringLiteral("DataMigrationVersion")));
    }
    {
        test::ScopedTempHome home;
        // A version above 1 also counts as done and is not set back to 1.
        Settings::write(QStringLiteral("DataMigrationVersion"), 2);
        FixtureSource source;
        source.entries = QVariantMap{{QStringLiteral("UIMode"), QStringLiteral("menuBar")}};
        SandboxContainerMigration::runIfNeeded(source);
        EXPECT_TRUE(source.readPaths.isEmpty());
        EXPECT_EQ(Settings::readInt(QStringLiteral("DataMigrationVersion")), std::optional<qint64>(2));
    }
}

TEST(SandboxContainerMigrationTest, ARunOnThisDesktopOnlyRecordsTheVersion)
{
    test::ScopedTempHome home;
    test::LogCapture log;
    // Called without a source of its own, the run ends like the row with no old file: version 1
    // and no log line.
    SandboxContainerMigration::runIfNeeded();
    EXPECT_EQ(Settings::readInt(QStringLiteral("DataMigrationVersion")), std::optional<qint64>(1));
    EXPECT_TRUE(log.messages(kMigrationCategory).isEmpty());
}
