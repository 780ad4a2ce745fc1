/*
 * Tests how AppWarningManager turns the notices it receives into a visible list, and how it
 * remembers dismissals. Lists go in through update(), and the tests read back activeNotices(), the
 * activeNoticesChanged signal and the lines logged under "notices". A dismissal is a flag in
 * Settings under dismissalKey(key), so it outlives the manager that wrote it, and a second manager
 * built in the same test plays the next launch. Because update() compares with what earlier calls
 * left behind, the order of calls within a test matters.
 */
#include "base/Settings.h"
#include "state/AppWarningManager.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quellix;

namespace {

// The key these tests use for a notice the manager shows; "other" and "reported" serve as keys it
// filters out.
const QString kConflict = QStringLiteral("conflicting_plugin_key");

PluginNotice notice(const QString &key, const QString &description = QStringLiteral("Two servers are authorised"),
                    PluginNotice::NoticeType type = PluginNotice::NoticeType::warning)
{
    return PluginNotice{key, type, QStringLiteral("Plugins"), description};
}

// Asks only whether the entry exists, not what it holds, since forgetting a dismissal means
// removing the entry.
bool flagged(const QString &key)
{
    return Settings::contains(AppWarningManager::dismissalKey(key));
}

class AppWarningManagerTest : public ::testing::Test {
protected:
    QStringList noticeLog() const { return log.messages(QStringLiteral("notices")); }

    test::ScopedTempHome home;
    test::LogCapture log;
};

TEST_F(AppWarningManagerTest, ShowsOnlySupportedUndismissedNoticesInOrder)
{
    AppWarningManager manager;
    QSignalSpy published(&manager, &AppWarningManager::activeNoticesChanged);
    // Two of the three notices share a key and differ only in description. Both must stay, in the
    // order received, which gives "2 active from 3 received" with the key listed twice.
    manager.update({notice(QStringLiteral("other")), notice(kConflict, QStringLiteral("a")),
                    notice(kConflict, QStringLiteral("b"))});
    EXPECT_EQ(manager.activeNotices(), (QList<PluginNotice>{notice(kConflict, QStringLiteral("a")),
                                                            notice(kConflict, QStringLiteral("b"))}));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(noticeLog(), QStringList{QStringLiteral(
                               "[Notices] Updated: 2 active from 3 received (keys: conflicting_plugin_key, conflicting_plugin_key)")});
}

TEST_F(AppWarningManagerTest, PublishesAndLogsOnlyWhenTheVisibleListChanges)
{
    AppWarningManager manager;
    QSignalSpy published(&manager, &AppWarningManager::activeNoticesChanged);
    struct Step {
        const char *name;
        QList<PluginNotice> notices;
        bool publishes;
    };
    // Each row is judged against the list the row before it left, so rows cannot be reordered
    // freely. The third row receives two notices instead of one, yet the visible list is unchanged
    // and nothing is published.
    const Step steps[] = {
        {"first list", {notice(kConflict)}, true},
        {"same list again", {notice(kConflict)}, false},
        {"an unsupported notice more", {notice(kConflict), notice(QStringLiteral("other"))}, false},
        {"new description", {notice(kConflict, QStringLiteral("changed"))}, true},
        {"new type", {notice(kConflict, QStringLiteral("changed"), PluginNotice::NoticeType::error)}, true},
        {"nothing", {}, true},
        {"nothing again", {}, false},
    };
    // Running total of publishing steps, compared with both signals and log lines; it ends at 4.
    int expected = 0;
    for (const Step &s : steps) {
        manager.update(s.notices);
        expected += s.publishes ? 1 : 0;
        EXPECT_EQ(published.count(), expected) << s.name;
        EXPECT_EQ(noticeLog().size(), expected) << s.name;
    }
    EXPECT_EQ(noticeLog().last(), QStringLiteral("[Notices] Updated: 0 active from 0 received (keys: )"));
}

TEST_F(AppWarningManagerTest, DismissRemovesEveryCopyAndLastsAcrossLaunches)
{
    {
        AppWarningManager manager;
        manager.update({notice(kConflict, QStringLiteral("a")), notice(kConflict, QStringLiteral("b"))});
        // Attached after update(), so the single signal counted below comes from the dismissal
        // alone.
        QSignalSpy published(&manager, &AppWarningManager::activeNoticesChanged);
        const int before = noticeLog().size();
        // This notice carries the default description, matching neither "a" nor "b", so the
        // dismissal has to work by key.
        manager.dismiss(notice(kConflict));
        EXPECT_TRUE(manager.activeNotices().isEmpty());
        EXPECT_EQ(published.count(), 1);
        EXPECT_EQ(noticeLog().mid(before), QStringList{QStringLiteral("[Notices] Dismissed: conflicting_plugin_key")});
        // The name is spelled out instead of built with dismissalKey(), so a change of the stored
        // name, which would lose saved dismissals, fails here.
        EXPECT_EQ(Settings::readBool(QStringLiteral("NoticeDismissed_conflicting_plugin_key")), true);
    }
    // Next launch: the service first stops reporting it, then reports it again. The key is
    // sticky, so its dismissal survives the scan.
    AppWarningManager manager;
    manager.update({});
    manager.update({notice(kConflict)});
    EXPECT_TRUE(manager.activeNotices().isEmpty());
    EXPECT_TRUE(flagged(kConflict));
}

TEST_F(AppWarningManagerTest, StaleDismissalsAreForgottenWhenTheReportedKeysChange)
{
    Settings::write(AppWarningManager::dismissalKey(QStringLiteral("reported")), true);
    Settings::write(AppWarningManager::dismissalKey(QStringLiteral("gone")), true);
    Settings::write(QStringLiteral("UIMode"), QStringLiteral("notch")); // not ours to touch

    AppWarningManager manager;
    // The first update always scans: an unsupported notice's key still counts as reported.
    manager.update({notice(QStringLiteral("reported"))});
    EXPECT_TRUE(flagged(QStringLiteral("reported")));
    EXPECT_FALSE(flagged(QStringLiteral("gone")));
    EXPECT_TRUE(Settings::contains(QStringLiteral("UIMode")));

    // The same key set again does not scan: a flag written meanwhile stays.
    Settings::write(AppWarningManager::dismissalKey(QStringLiteral("late")), true);
    // The flag for "late" is stale by now, and only an unchanged key set keeps it from being
    // removed.
    manager.update({notice(QStringLiteral("reported"))});
    EXPECT_TRUE(flagged(QStringLiteral("late")));

    // A changed key set scans again.
    manager.update({});
    EXPECT_FALSE(flagged(QStringLiteral("late")));
    EXPECT_FALSE(flagged(QStringLiteral("reported")));
}

} // namespace
