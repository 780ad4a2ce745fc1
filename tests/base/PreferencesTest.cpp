/*
 * Tests the preference classes and TerminalApp against a settings file in a temporary home and a
 * made-up set of installed programs. The helpers read and write that file with QSettings directly,
 * bypassing the preference classes, and move its time on so that the next reader parses the text.
 * Each write can thus be checked twice: as the raw text in the file and as the value the
 * preference class reads back. The remaining tests cover caching of the parsed file, fallbacks for
 * missing or unreadable values, terminal lookup and the shortening of paths for display. A
 * temporary home has to exist before a setting is touched, which is why it comes first in its
 * scope.
 */
#include "base/AgentPreference.h"
#include "base/NotificationPreference.h"
#include "base/PreReleaseUpdatesPreference.h"
#include "base/Settings.h"
#include "base/TerminalApp.h"
#include "base/TerminalPreference.h"
#include "base/DisplayPreference.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <functional>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <cstdio>

using namespace quellix;

namespace {

// QSettings keeps parsed files cached per process, with the types this process wrote. Moving
// the file's time on makes the next reader parse the text, as a later process would.
void forceReparse(const QString &path)
{
    // The time can be set only on an open file; ReadWrite opens it without cutting its contents.
    QFile file(path);
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime modified = QFileInfo(path).lastModified();
    ASSERT_TRUE(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
}

QVariant rawValue(const QString &file, const QString &key)
{
    // Without this the value could come from the cache with the type it was written with, for
    // example a bool instead of the text "true".
    forceReparse(file);
    return QSettings(file, QSettings::IniFormat).value(key);
}

void writeRaw(const QString &file, const QString &key, const QVariant &value)
{
    {
        // The inner scope ends this QSettings object before the file's time is moved, so the value
        // is on disk and no later write of its own follows.
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(key, value);
        raw.sync();
    }
    forceReparse(file);
}

} // namespace

TEST(PreferencesTest, ASecondReaderSeesTextNotTheWrittenType)
{
    // The premise of the round trips below.
    test::ScopedTempHome home;
    Settings::write(QStringLiteral("k"), true);
    const QVariant v = rawValue(home.settingsFile(), QStringLiteral("k"));
    // Written as a bool, it comes back as a string. The round trip tests rely on this to see what
    // a separate process would find.
    EXPECT_EQ(v.metaType().id(), QMetaType::QString);
    EXPECT_EQ(v.toString(), QStringLiteral("true"));
}

TEST(PreferencesTest, ReadsParseTheFileOnlyAfterItChanged)
{
    test::ScopedTempHome home;
    const QString path = home.settingsFile();
    Settings::write(QStringLiteral("UIMode"), QStringLiteral("menuBar"));
    Settings::write(QStringLiteral("NotificationsMuted"), true);

    // Reads of an unchanged file open it at most once (the first read after the write).
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch is added after the two writes, so their opens are not counted. It reports opens
    // made by this same process too, which is what the test measures.
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(path).constData(), IN_OPEN), 0);
    // Ten rounds of three reads make thirty lookups. The absent key is among them because a
    // missing value must not cause another parse either.
    for (int poll = 0; poll < 10; ++poll) {
        EXPECT_EQ(Settings::readString(QStringLiteral("UIMode")), QStringLiteral("menuBar"));
        EXPECT_EQ(Settings::readBool(QStringLiteral("NotificationsMuted")), true);
        EXPECT_EQ(Settings::readString(QStringLiteral("absent")), std::nullopt);
    }
    int opens = 0;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // the struct.
    alignas(inotify_event) char buffer[4096];
    // The watcher is non-blocking, so once the queue is empty read returns -1 and the loop ends
    // instead of waiting.
    for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        // Records vary in size: the fixed header is followed by len bytes of name, and the step
        // has to include both to land on the next record.
        for (char *at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(at)->len)
            opens += (reinterpret_cast<inotify_event *>(at)->mask & IN_OPEN) != 0;
    }
    ::close(watcher);
    EXPECT_LE(opens, 1);

    // Another writer's change is read at the next read, whichever way it changed the file.
    struct Case {
        const char *what;
        QByteArray text;
        bool inPlace; // else a new file renamed over it, as QSettings writes
        const char *expected;
    };
    // The rows build on each other. "nitch" has the same length as the "notch" before it and is
    // written into the same file, so neither size nor file identity gives the change away and only
    // the time does.
    const Case cases[] = {
        {"replaced by a new file", "[General]\nUIMode=notch\n", false, "notch"},
        {"rewritten in place, same size", "[General]\nUIMode=nitch\n", true, "nitch"},
        {"rewritten in place, longer", "[General]\nUIMode=menuBarX\n", true, "menuBarX"},
    };
    for (const Case &c : cases) {
        if (c.inPlace) {
            QFile file(path);
            // Truncating the existing file keeps its identity, unlike the rename in the other
            // branch.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate)) << c.what;
            file.write(c.text);
            // Pushes the buffered text out first; if it were written at close instead, that write
            // would reset the time set below.
            file.flush();
            // A later write in the same clock tick would keep the time: move it on, as time does.
            file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime);
        } else {
            QFile file(path + QStringLiteral(".new"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.what;
            file.write(c.text);
            file.close();
            // The C call replaces an existing target, whereas QFile::rename refuses to overwrite
            // one.
            ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()), 0);
        }
        EXPECT_EQ(Settings::readString(QStringLiteral("UIMode")), QString::fromLatin1(c.expected)) << c.what;
        // None of the new texts contains this key, so the value read earlier must disappear along
        // with the old contents.
        EXPECT_EQ(Settings::readBool(QStringLiteral("NotificationsMuted")), std::nullopt) << c.what;
    }
}

TEST(PreferencesTest, EveryPreferenceReadsItsDefaultWhenAbsentOrUnreadable)
{
    // One preference read twice in the test, once with the key absent and once with a value that
    // cannot be used; both must give the same default. Results are turned into strings so that a
    // single table can hold different types.
    struct Case {
        const char *key;
        QVariant unreadable; // written as another process or a hand edit might leave it
        std::function<QString()> read;
        const char *expectedDefault;
    };
    // The marker keeps a missing value apart from an empty string, which would otherwise look
    // alike.
    const auto opt = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("<none>")); };
    // "yes" and "1" are not accepted as booleans, so muting stays off and pre-releases stay on. A
    // list where one string is expected reads as no value. Matching is exact for the open target:
    // "Tab" with a capital falls back to "window", as does the unknown "newtab".
    const Case cases[] = {
        {"NotificationsMuted", QStringLiteral("yes"), [] { return QString::number(NotificationPreference::isMuted()); }, "0"},
        {"NotificationsMuted", QStringLiteral("yes"), [] { return QString::number(NotificationPreference::isEnabled()); }, "1"},
        {"PublicReleasesOnly", QStringLiteral("1"), [] { return QString::number(PreReleaseUpdatesPreference::isEnabled()); }, "1"},
        {"PreferredDisplayID", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         [&] { return opt(DisplayPreference::preferredDisplayID()); }, "<none>"},
        {"PreferredTerminalBundleID", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         [&] { return opt(TerminalPreference::preferredTerminalBundleID()); }, "<none>"},
        {"PreferredTerminalBundleID", QStringLiteral("com.example.unknown"),
         [] { return TerminalPreference::preferred().rawValue(); }, "com.apple.Terminal"},
        {"PreferredTerminalDirectory", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         [&] { return opt(TerminalPreference::workingDirectory()); }, "<none>"},
        {"TerminalOpenTarget", QStringLiteral("Tab"), [] { return TerminalPreference::openTarget().rawValue(); }, "window"},
        {"TerminalOpenTarget", QStringLiteral("newtab"), [] { return TerminalPreference::openTarget().rawValue(); }, "window"},
        {"LastUsedDebugAgent", QStringLiteral("claude code"),
         [] { return AgentPreference::lastUsed() ? DebugInIntegrations::rawValue(*AgentPreference::lastUsed()) : QStringLiteral("<none>"); },
         "<none>"},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        {
            // Each half gets its own home, so the first read happens with no settings stored.
            test::ScopedTempHome home;
            EXPECT_EQ(c.read(), QString::fromLatin1(c.expectedDefault)) << c.key << " absent";
        }
        {
            test::ScopedTempHome home;
            writeRaw(home.settingsFile(), key, c.unreadable);
            EXPECT_EQ(c.read(), QString::fromLatin1(c.expectedDefault)) << c.key << " unreadable";
        }
    }
}

TEST(PreferencesTest, WrittenValuesRoundTripThroughASecondReader)
{
    // A write through the preference class, the raw text it must leave under the key, and what the
    // class reads back afterwards.
    struct Case {
        const char *name;
        std::function<void()> write;
        const char *key;
        QVariant stored; // the text a later process finds; invalid: the key is gone
        std::function<QString()> read;
        const char *expectedRead;
    };
    const auto opt = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("<none>")); };
    const QString dir = QStringLiteral("/srv/projects/app");
    // The directory with a comma must come back as one string, since a bare comma in an INI value
    // would make QSettings return a list. The terminal id "true" must likewise stay text. The last
    // agent row compares the enumerator's number, so it depends on claudeDesktop having the value
    // 1.
    const Case cases[] = {
        {"mute", [] { NotificationPreference::setMuted(true); }, "NotificationsMuted", QStringLiteral("true"),
         [] { return QString::number(NotificationPreference::isMuted()); }, "1"},
        {"unmute", [] { NotificationPreference::setMuted(false); }, "NotificationsMuted", QStringLiteral("false"),
         [] { return QString::number(NotificationPreference::isEnabled()); }, "1"},
        // Stored negated: turning pre-releases off means public releases only.
        {"pre-releases off", [] { PreReleaseUpdatesPreference::setEnabled(false); }, "PublicReleasesOnly",
         QStringLiteral("true"), [] { return QString::number(PreReleaseUpdatesPreference::isEnabled()); }, "0"},
        {"pre-releases on", [] { PreReleaseUpdatesPreference::setEnabled(true); }, "PublicReleasesOnly",
         QStringLiteral("false"), [] { return QString::number(PreReleaseUpdatesPreference::isEnabled()); }, "1"},
        {"display", [] { DisplayPreference::setPreferredDisplayID(QStringLiteral("6F1C-AB")); }, "PreferredDisplayID",
         QStringLiteral("6F1C-AB"), [&] { return opt(DisplayPreference::preferredDisplayID()); }, "6F1C-AB"},
        {"display cleared", [] {
             // A value is stored first so that clearing has something to remove.
             DisplayPreference::setPreferredDisplayID(QStringLiteral("X"));
             // Passing nullopt removes the key instead of storing an empty text, so the raw read
             // finds an invalid QVariant.
             DisplayPreference::setPreferredDisplayID(std::nullopt);
         }, "PreferredDisplayID", QVariant(), [&] { return opt(DisplayPreference::preferredDisplayID()); }, "<none>"},
        {"terminal", [] { TerminalPreference::setPreferred(TerminalApp::kitty); }, "PreferredTerminalBundleID",
         QStringLiteral("net.kovidgoyal.kitty"), [&] { return opt(TerminalPreference::preferredTerminalBundleID()); },
         "net.kovidgoyal.kitty"},
        {"terminal id kept as stored", [] { TerminalPreference::setPreferredTerminalBundleID(QStringLiteral("true")); },
         "PreferredTerminalBundleID", QStringLiteral("true"),
         [&] { return opt(TerminalPreference::preferredTerminalBundleID()); }, "true"},
        {"terminal cleared", [] {
             TerminalPreference::setPreferred(TerminalApp::kitty);
             TerminalPreference::setPreferredTerminalBundleID(std::nullopt);
         }, "PreferredTerminalBundleID", QVariant(), [&] { return opt(TerminalPreference::preferredTerminalBundleID()); }, "<none>"},
        {"directory", [&] { TerminalPreference::setWorkingDirectory(dir); }, "PreferredTerminalDirectory", dir,
         [&] { return opt(TerminalPreference::workingDirectory()); }, "/srv/projects/app"},
        {"directory with a comma", [] { TerminalPreference::setWorkingDirectory(QStringLiteral("/a, b")); },
         "PreferredTerminalDirectory", QStringLiteral("/a, b"), [&] { return opt(TerminalPreference::workingDirectory()); },
         "/a, b"},
        {"empty directory", [] { TerminalPreference::setWorkingDirectory(QString()); }, "PreferredTerminalDirectory",
         QStringLiteral(""), [&] { return opt(TerminalPreference::workingDirectory()); }, ""},
        {"last agent", [] { AgentPreference::setLastUsed(DebugInIntegration::claudeDesktop); }, "LastUsedDebugAgent",
         QStringLiteral("Claude Desktop"), [] { return QString::number(int(AgentPreference::lastUsed().value())); }, "1"},
        {"last agent cleared", [] {
             AgentPreference::setLastUsed(DebugInIntegration::codex);
             AgentPreference::setLastUsed(std::nullopt);
         }, "LastUsedDebugAgent", QVariant(), [] { return QString::number(AgentPreference::lastUsed().has_value()); }, "0"},
    };
    for (const Case &c : cases) {
        test::ScopedTempHome home;
        c.write();
        // This raw read also moves the file's time on, so the read through the preference class
        // below parses the text again instead of using the typed value just written.
        const QVariant found = rawValue(home.settingsFile(), QString::fromLatin1(c.key));
        if (c.stored.isValid()) {
            // The type is checked before the text because toString would turn a bool into the same
            // "true" and hide the difference.
            EXPECT_EQ(found.metaType().id(), QMetaType::QString) << c.name;
            EXPECT_EQ(found.toString(), c.stored.toString()) << c.name;
        } else {
            EXPECT_FALSE(found.isValid()) << c.name;
        }
        EXPECT_EQ(c.read(), QString::fromLatin1(c.expectedRead)) << c.name;
    }
}

TEST(PreferencesTest, OpenTargetReadsTheStoredCase)
{
    test::ScopedTempHome home;
    Settings::write(QStringLiteral("TerminalOpenTarget"), QStringLiteral("tab"));
    // Makes the read below work from the text in the file, as it would after a restart.
    forceReparse(home.settingsFile());
    EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::tab);
    EXPECT_EQ(TerminalPreference::OpenTarget(TerminalPreference::OpenTarget::tab).displayName(), QStringLiteral("New tab"));
    EXPECT_EQ(TerminalPreference::OpenTarget(TerminalPreference::OpenTarget::window).displayName(), QStringLiteral("New window"));
}

TEST(TerminalAppTest, CasesCarryTheirIdentifiersNamesAndModes)
{
    struct Case {
        TerminalApp app;
        const char *raw;
        const char *name;
        TerminalApp::LaunchMode mode;
        bool newTab;
    };
    using M = TerminalApp::LaunchMode;
    // The order of the rows counts as well: it is compared with allCases after the loop. A new
    // terminal needs a row here, at the position it has there.
    const Case cases[] = {
        {TerminalApp::terminal, "com.apple.Terminal", "System terminal", M::appleScript, false},
        {TerminalApp::iterm2, "com.googlecode.iterm2", "iTerm2", M::appleScript, true},
        {TerminalApp::ghostty, "com.mitchellh.ghostty", "Ghostty", M::appleScript, true},
        {TerminalApp::kitty, "net.kovidgoyal.kitty", "kitty", M::cliArgs, false},
        {TerminalApp::alacritty, "org.alacritty", "Alacritty", M::cliArgs, false},
    };
    QList<TerminalApp> order;
    for (const Case &c : cases) {
        order.append(c.app);
        EXPECT_EQ(c.app.rawValue(), QString::fromLatin1(c.raw));
        EXPECT_EQ(c.app.id(), QString::fromLatin1(c.raw));
        EXPECT_EQ(c.app.displayName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.app.launchMode(), c.mode) << c.raw;
        EXPECT_EQ(c.app.supportsNewTab(), c.newTab) << c.raw;
        // Looking up the raw value must lead back to the same case, since the raw value is what
        // the settings store.
        EXPECT_EQ(TerminalApp::fromRawValue(QString::fromLatin1(c.raw)), std::optional<TerminalApp>(c.app));
    }
    EXPECT_EQ(TerminalApp::allCases(), order);
    // The lookup is case-sensitive: "org.alacritty" is known but "org.Alacritty" is not.
    EXPECT_EQ(TerminalApp::fromRawValue(QStringLiteral("org.Alacritty")), std::nullopt);
    EXPECT_EQ(TerminalApp::fromRawValue(QStringLiteral("")), std::nullopt);
}

TEST(TerminalAppTest, InstalledTerminalsAreFoundOnPath)
{
    test::FakeExecutables path;
    // With nothing on the made-up PATH even the system terminal counts as not installed.
    EXPECT_TRUE(TerminalApp::installedTerminals().isEmpty());

    path.installed = {{QStringLiteral("kitty"), QStringLiteral("/usr/bin/kitty")},
                      {QStringLiteral("gnome-terminal"), QStringLiteral("/usr/bin/gnome-terminal")},
                      {QStringLiteral("ghostty"), QStringLiteral("/opt/bin/ghostty")}};
    // The result follows the order of the cases, not the order of the entries above, where kitty
    // stands first. The system terminal is listed because gnome-terminal is one of the programs
    // that can stand for it.
    EXPECT_EQ(TerminalApp::installedTerminals(),
              (QList<TerminalApp>{TerminalApp::terminal, TerminalApp::ghostty, TerminalApp::kitty}));
    EXPECT_EQ(TerminalApp(TerminalApp::kitty).appURL(), std::optional<QString>(QStringLiteral("/usr/bin/kitty")));
    EXPECT_EQ(TerminalApp(TerminalApp::terminal).appURL(), std::optional<QString>(QStringLiteral("/usr/bin/gnome-terminal")));

    // The system's chosen terminal comes before the desktops' own.
    path.installed.insert(QStringLiteral("x-terminal-emulator"), QStringLiteral("/usr/bin/x-terminal-emulator"));
    EXPECT_EQ(TerminalApp(TerminalApp::terminal).appURL(), std::optional<QString>(QStringLiteral("/usr/bin/x-terminal-emulator")));
    // There is no iTerm2 here, whatever is on PATH.
    path.installed.insert(QStringLiteral("iterm2"), QStringLiteral("/usr/bin/iterm2"));
    EXPECT_FALSE(TerminalApp(TerminalApp::iterm2).isInstalled());
}

TEST(TerminalPreferenceTest, PreferredFallsBackToTheSystemTerminal)
{
    // A stored id, whether kitty is on PATH, and the terminal that must be chosen from the two.
    struct Case {
        std::optional<QString> stored;
        bool kittyInstalled;
        TerminalApp expected;
    };
    // A stored choice is used only if it is known and installed. Kitty without its program falls
    // back, iTerm2 is known but not installed, and the upper-case id matches no case although
    // kitty is present.
    const Case cases[] = {
        {std::nullopt, true, TerminalApp::terminal},
        {QStringLiteral("net.kovidgoyal.kitty"), true, TerminalApp::kitty},
        {QStringLiteral("net.kovidgoyal.kitty"), false, TerminalApp::terminal},
        {QStringLiteral("com.googlecode.iterm2"), true, TerminalApp::terminal},
        {QStringLiteral("NET.KOVIDGOYAL.KITTY"), true, TerminalApp::terminal},
    };
    for (const Case &c : cases) {
        test::ScopedTempHome home;
        // Replaces the program lookup for this one case, so the result does not depend on the
        // terminals of the machine running the test.
        test::FakeExecutables path;
        if (c.kittyInstalled)
            path.installed.insert(QStringLiteral("kitty"), QStringLiteral("/usr/bin/kitty"));
        TerminalPreference::setPreferredTerminalBundleID(c.stored);
        EXPECT_EQ(TerminalPreference::preferred(), c.expected) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        // The stored string stays as it is, known or not.
        EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), c.stored);
    }
}

TEST(TerminalPreferenceTest, ConfiguredNeedsBothKeysAndClearingKeepsTheFolder)
{
    test::ScopedTempHome home;
    EXPECT_FALSE(TerminalPreference::isConfigured());
    TerminalPreference::setPreferredTerminalBundleID(QStringLiteral("net.kovidgoyal.kitty"));
    // The terminal alone is not enough; the folder key has to be there too.
    EXPECT_FALSE(TerminalPreference::isConfigured());
    TerminalPreference::setWorkingDirectory(QString());
    EXPECT_TRUE(TerminalPreference::isConfigured()); // an empty folder still counts as present
    // This question is stricter than the one above: an empty folder makes the configuration
    // complete but does not count as a chosen workspace.
    EXPECT_FALSE(TerminalPreference::isWorkspaceDirectorySet());

    TerminalPreference::setWorkingDirectory(QStringLiteral("/srv/app"));
    Settings::write(QStringLiteral("TerminalOpenTarget"), QStringLiteral("tab"));
    // Clearing removes the terminal key alone. That is enough to make the configuration
    // incomplete, while the folder and the open target survive, as the next checks show.
    TerminalPreference::clearConfiguration();
    EXPECT_FALSE(TerminalPreference::isConfigured());
    EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), std::nullopt);
    EXPECT_TRUE(TerminalPreference::isWorkspaceDirectorySet());
    EXPECT_EQ(TerminalPreference::openTarget(), TerminalPreference::OpenTarget::tab);
}

TEST(TerminalPreferenceTest, HomeAbbreviationAndWorkspaceName)
{
    test::ScopedTempHome home;
    // Read after the temporary home is set up, so the value put back at the end is the one in
    // force inside it.
    const QByteArray savedHome = qgetenv("HOME");
    // A fixed home makes the expected texts independent of the random name of the temporary
    // directory.
    qputenv("HOME", "/home/ana");
    struct Case {
        const char *path;
        const char *expected;
    };
    // The home itself becomes "~/" with or without its trailing slash, and the prefix must end at
    // a path separator to count. Paths elsewhere and the empty path come back unchanged.
    const Case cases[] = {
        {"/home/ana", "~/"},
        {"/home/ana/", "~/"},
        {"/home/ana/src/app", "~/src/app"},
        {"/home/ana2/src", "/home/ana2/src"}, // a sibling that merely starts with the home path
        {"/srv/app", "/srv/app"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TerminalPreference::abbreviatingHome(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected)) << c.path;

    // No folder is stored yet, and the home is shown in its place; an empty folder, stored next,
    // is displayed the same way.
    EXPECT_EQ(TerminalPreference::workspaceDisplayName(), QStringLiteral("~/"));
    TerminalPreference::setWorkingDirectory(QString());
    EXPECT_EQ(TerminalPreference::workspaceDisplayName(), QStringLiteral("~/"));
    TerminalPreference::setWorkingDirectory(QStringLiteral("/home/ana/work"));
    EXPECT_EQ(TerminalPreference::workspaceDisplayName(), QStringLiteral("~/work"));
    // The checks above are EXPECTs, which let the test go on, so this line is reached even when
    // one of them fails. An ASSERT would return early and leave the changed HOME behind.
    qputenv("HOME", savedHome);
}

TEST(TerminalPreferenceTest, TruncatingComponentsKeepsTheFirstAndLastPieces)
{
    struct Case {
        const char *path;
        int n;
        const char *expected;
    };
    // The first piece and the last n are kept, and the middle is replaced once there are more than
    // n + 1 pieces. In "//a//b///c/d/" the empty pieces drop out, leaving a, b, c, d; with n = 2,
    // four is more than three, so b gives way and the result is "/a/…/c/d". With n = 0 only the
    // first piece and the ellipsis remain, but a single piece stays as it is. A leading slash is
    // kept only where the path had one.
    const Case cases[] = {
        {"/a/b/c", 2, "/a/b/c"},            // 3 pieces is not more than n + 1
        {"/a/b/c/d", 2, "/a/…/c/d"},
        {"/a/b/c/d/e", 2, "/a/…/d/e"},
        {"a/b/c/d/e", 2, "a/…/d/e"},
        {"~/x/y/z/w", 2, "~/…/z/w"},
        {"//a//b///c/d/", 2, "/a/…/c/d"},
        {"/a/b/c", 0, "/a/…"},
        {"/a", 0, "/a"},
        {"", 2, ""},
    };
    // The strings are decoded as UTF-8 because the ellipsis is not a Latin-1 character.
    for (const Case &c : cases)
        EXPECT_EQ(TerminalPreference::truncatingComponents(QString::fromUtf8(c.path), c.n), QString::fromUtf8(c.expected))
            << c.path << " n=" << c.n;
}
