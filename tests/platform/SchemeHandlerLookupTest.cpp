/*
 * Runs handler lookups against a throw-away tree of mimeapps.list, mimeinfo.cache and .desktop
 * files. Each test writes its files below root and then calls lookup(), which builds a new
 * SchemeHandlerLookup whose config and data folders all lie in that tree. The answer is the id of
 * a .desktop file, or nullopt when no association leads to an installed one. A test may rewrite a
 * list between two calls to compare the answers.
 */
#include "platform/SchemeHandlerLookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quellix::platform::SchemeHandlerLookup;

namespace {

class SchemeHandlerLookupTest : public ::testing::Test {
protected:
    void write(const QString &relative, const QByteArray &content)
    {
        const QString path = root.path() + QLatin1Char('/') + relative;
        // QFile::open() does not create missing folders, so the parents have to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void install(const QString &dataDir, const QString &desktopFile)
    {
        write(dataDir + QStringLiteral("/applications/") + desktopFile, "[Desktop Entry]\nType=Application\n");
    }
    std::optional<QString> lookup(const QString &scheme, QStringList desktops = {})
    {
        SchemeHandlerLookup::SearchPaths paths;
        // In both lists the user's folder stands before the system-wide one, which is the order of
        // precedence the tests rely on.
        paths.configDirs = {root.path() + QStringLiteral("/config"), root.path() + QStringLiteral("/etc-xdg")};
        paths.dataDirs = {root.path() + QStringLiteral("/data"), root.path() + QStringLiteral("/usr-share")};
        paths.desktopNames = desktops;
        return SchemeHandlerLookup(paths).handlerFor(scheme);
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(SchemeHandlerLookupTest, FindsNothingWithoutAnAssociation)
{
    // Being installed is not enough: no list or cache names this app for the scheme.
    install(QStringLiteral("usr-share"), QStringLiteral("slack.desktop"));
    EXPECT_EQ(lookup(QStringLiteral("slack")), std::nullopt);
    EXPECT_EQ(lookup(QString()), std::nullopt);
}

TEST_F(SchemeHandlerLookupTest, DesktopDatabaseCacheCountsOnlyForInstalledApps)
{
    write(QStringLiteral("usr-share/applications/mimeinfo.cache"),
          "[MIME Cache]\nx-scheme-handler/slack=slack.desktop;\nx-scheme-handler/cursor=gone.desktop;\n");
    install(QStringLiteral("usr-share"), QStringLiteral("slack.desktop"));
    EXPECT_EQ(lookup(QStringLiteral("slack")), std::optional<QString>(QStringLiteral("slack.desktop")));
    // The cache key is in lower case, so this match shows that the scheme's case is ignored.
    EXPECT_EQ(lookup(QStringLiteral("SLACK")), std::optional<QString>(QStringLiteral("slack.desktop")));
    EXPECT_EQ(lookup(QStringLiteral("cursor")), std::nullopt); // its .desktop file is not installed
}

TEST_F(SchemeHandlerLookupTest, UserDefaultsWinAndRemovedAssociationsHideLowerOnes)
{
    write(QStringLiteral("usr-share/applications/mimeinfo.cache"), "[MIME Cache]\nx-scheme-handler/msteams=teams.desktop;\n");
    install(QStringLiteral("usr-share"), QStringLiteral("teams.desktop"));
    install(QStringLiteral("data"), QStringLiteral("other-teams.desktop"));
    write(QStringLiteral("config/mimeapps.list"),
          "# user choices\n[Removed Associations]\nx-scheme-handler/msteams=teams.desktop;\n");
    // teams.desktop is installed and in the cache, but the removal in the user's list hides it.
    EXPECT_EQ(lookup(QStringLiteral("msteams")), std::nullopt);

    write(QStringLiteral("config/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/msteams=missing.desktop;other-teams.desktop\n"
          "[Removed Associations]\nx-scheme-handler/msteams=teams.desktop;\n");
    // missing.desktop comes first but is not installed, so the next id in the same entry is taken.
    EXPECT_EQ(lookup(QStringLiteral("msteams")), std::optional<QString>(QStringLiteral("other-teams.desktop")));
}

TEST_F(SchemeHandlerLookupTest, DesktopSpecificListsAndVendorFolders)
{
    // A file in a subfolder gets an id with a dash for the slash: vendor/cursor.desktop is looked
    // up as vendor-cursor.desktop.
    install(QStringLiteral("data"), QStringLiteral("vendor/cursor.desktop"));
    write(QStringLiteral("etc-xdg/gnome-mimeapps.list"), "[Added Associations]\nx-scheme-handler/cursor=vendor-cursor.desktop;\n");
    EXPECT_EQ(lookup(QStringLiteral("cursor")), std::nullopt); // not this desktop's list
    EXPECT_EQ(lookup(QStringLiteral("cursor"), {QStringLiteral("gnome")}),
              std::optional<QString>(QStringLiteral("vendor-cursor.desktop")));
}
