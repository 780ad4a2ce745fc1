#include "base/FileRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quellix;

namespace {
void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}
void makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}
bool present(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
} // namespace

TEST(FileRemovalTest, RemovesItemsAndNeverFollowsALink)
{
    QTemporaryDir root;
    const QString target = root.path() + QStringLiteral("/target");
    makeFile(target + QStringLiteral("/keep/file"));

    struct Case {
        const char *name;
        std::function<QString(const QString &base)> make;
    };
    const Case cases[] = {
        {"file", [](const QString &b) { makeFile(b); return b; }},
        {"link to a folder", [&](const QString &b) { makeLink(target, b); return b; }},
        {"dangling link", [](const QString &b) { makeLink(QStringLiteral("/nonexistent"), b); return b; }},
        {"folder tree with links inside", [&](const QString &b) {
             makeFile(b + QStringLiteral("/a/b/c"));
             makeFile(b + QStringLiteral("/.hidden"));
             makeLink(target, b + QStringLiteral("/a/to-target"));
             makeLink(target + QStringLiteral("/keep"), b + QStringLiteral("/a/b/to-keep"));
             return b;
         }},
        {"empty folder", [](const QString &b) { QDir().mkpath(b); return b; }},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString path = c.make(root.path() + QStringLiteral("/item") + QString::number(i++));
        EXPECT_EQ(removeItem(path), std::nullopt) << c.name;
        EXPECT_FALSE(present(path)) << c.name;
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/keep/file"))) << c.name;
    }
    EXPECT_EQ(removeItem(root.path() + QStringLiteral("/missing")), std::optional<QString>(QStringLiteral("No such file or directory")));
    EXPECT_TRUE(removeItem(QString()).has_value());
}
