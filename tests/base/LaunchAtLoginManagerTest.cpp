/*
 * Exercises LaunchAtLoginManager through the LoginItem it is given, partly with the XDG autostart
 * item working on real files in a temporary directory and partly with an item whose answers the
 * test sets. A request goes through the manager to the item, and the tests then compare the
 * manager's state, its change signals and its printed failure lines with what the item really
 * holds. The last test leaves the manager out and checks how the item reads entry files written by
 * hand.
 */
#include "base/LaunchAtLoginManager.h"
#include "base/UITestMode.h"
#include "platform/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quellix;

namespace {

// A login item whose register/unregister results and real state are scripted.
class ScriptedLoginItem : public platform::LoginItem {
public:
    bool isEnabled() const override { return state; }
    std::optional<QString> registerItem() override { return apply(true); }
    std::optional<QString> unregisterItem() override { return apply(false); }

    bool state = false;
    // While set, both registering and unregistering return this text; nullopt means they succeed.
    std::optional<QString> failure;

private:
    std::optional<QString> apply(bool on)
    {
        // A scripted failure returns before the state is touched, so a refused request leaves the
        // item as it was. An item that starts enabled and fails to enable still reads as enabled
        // afterwards.
        if (failure)
            return failure;
        state = on;
        return std::nullopt;
    }
};

} // namespace

TEST(LaunchAtLoginManagerTest, CreatesAndRemovesTheAutostartEntry)
{
    QTemporaryDir config;
    const QString autostart = config.path() + QStringLiteral("/autostart");
    // Only the temporary directory exists at this point, not the autostart folder inside it, so
    // enabling has to create both folder and entry. The program path contains a space to make the
    // Exec line need its quotes.
    platform::XdgAutostartLoginItem item(autostart, QStringLiteral("quellix-desktop"),
                                         QStringLiteral("/opt/Quellix App/bin/quellix-desktop"));
    QStringList printed;
    LaunchAtLoginManager manager(item, [&](const QString &line) { printed.append(line); });
    EXPECT_FALSE(manager.isEnabled());

    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    const QString entry = autostart + QStringLiteral("/quellix-desktop.desktop");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Quellix App/bin/quellix-desktop\"\n"))) << text.toStdString();

    // A fresh manager reads the real state.
    EXPECT_TRUE(LaunchAtLoginManager(item, [](const QString &) {}).isEnabled());

    manager.setEnabled(false);
    EXPECT_FALSE(manager.isEnabled());
    // Disabling deletes the entry file; it does not leave one behind that is marked as off.
    EXPECT_FALSE(QFileInfo::exists(entry));
    manager.setEnabled(false); // nothing to remove is no failure
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('|')).toStdString();
}

TEST(LaunchAtLoginManagerTest, AFailedRegistrationShowsTheRealState)
{
    QTemporaryDir config;
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::XdgAutostartLoginItem item(blocker.fileName(), QStringLiteral("quellix-desktop"), QStringLiteral("/bin/q"));
    QStringList printed;
    LaunchAtLoginManager manager(item, [&](const QString &line) { printed.append(line); });
    // The spy is attached after construction, so it records only the changes caused by setEnabled.
    QSignalSpy changes(&manager, &LaunchAtLoginManager::isEnabledChanged);

    manager.setEnabled(true);
    EXPECT_FALSE(manager.isEnabled());
    // The switch moved at once, then sprang back after the re-read.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("[LaunchAtLogin] Failed to enable: "))) << printed[0].toStdString();
}

TEST(LaunchAtLoginManagerTest, FailureLinesAndStateFollowTheItem)
{
    struct Case {
        bool initial;
        bool request;
        std::optional<QString> failure;
        bool expected;
        const char *line;
    };
    // The rows cover both directions with success and with failure; a null line means that nothing
    // may be printed.
    const Case cases[] = {
        {false, true, std::nullopt, true, nullptr},
        {true, false, std::nullopt, false, nullptr},
        // The registration reports a failure but the item is enabled after all: the switch stays on.
        {true, true, QStringLiteral("already registered"), true, "[LaunchAtLogin] Failed to enable: already registered"},
        {true, false, QStringLiteral("denied"), true, "[LaunchAtLogin] Failed to disable: denied"},
    };
    for (const Case &c : cases) {
        ScriptedLoginItem item;
        // The state is set before the manager is built because the manager takes its first value
        // from the item at construction.
        item.state = c.initial;
        item.failure = c.failure;
        QStringList printed;
        LaunchAtLoginManager manager(item, [&](const QString &line) { printed.append(line); });
        EXPECT_EQ(manager.isEnabled(), c.initial);
        manager.setEnabled(c.request);
        EXPECT_EQ(manager.isEnabled(), c.expected);
        EXPECT_EQ(printed, c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList{});
    }
}

TEST(LaunchAtLoginManagerTest, RefreshFollowsChangesMadeElsewhereAndUITestModeChangesNothing)
{
    ScriptedLoginItem item;
    LaunchAtLoginManager manager(item, [](const QString &) {});
    item.state = true; // switched on in the desktop's own settings
    // The manager answers from the value it last read, so a change made directly on the item stays
    // unseen until refresh.
    EXPECT_FALSE(manager.isEnabled());
    manager.refresh();
    EXPECT_TRUE(manager.isEnabled());

    quellix::testing::setUITestMode(true);
    manager.setEnabled(false);
    // The mode outlives this test's objects, so it is switched off again for the tests that run
    // later.
    quellix::testing::setUITestMode(false);
    EXPECT_TRUE(item.state);
    EXPECT_TRUE(manager.isEnabled());
}

TEST(LaunchAtLoginManagerTest, AnEntrySwitchedOffByTheUserCountsAsDisabled)
{
    QTemporaryDir config;
    platform::XdgAutostartLoginItem item(config.path(), QStringLiteral("q"), QStringLiteral("/bin/q"));
    struct Case {
        const char *content;
        bool enabled;
    };
    // The second and third rows have the right group but carry a key that switches the entry off.
    // The last two have no [Desktop Entry] group at all, which also reads as disabled.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=q\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Other]\nType=Application\n", false},
        {"", false},
    };
    for (const Case &c : cases) {
        QFile file(item.entryPath());
        // Each case rewrites the same entry path, starting from an empty file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.content;
    }
}
