/*
 * Decides whether a folder may be replaced by an update, and replaces it. The checks come first
 * and change nothing on disk. A new tree is then built in a hidden sibling folder and swapped with
 * the installation by one rename, after which the sibling's path names the old build and is
 * deleted. Sibling names share a prefix made from the installation's name, which is how a later
 * run finds what an interrupted one left.
 */
#include "updater/UpdateInstallation.h"

#include "base/AppInfo.h"
#include "base/FileRemoval.h"
#include "base/HomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix::UpdateInstallation {

namespace {

// What an installation folder may hold, two levels deep.
const QHash<QString, QStringList> &allowedEntries()
{
    static const QHash<QString, QStringList> entries{
        {u"bin"_s, {u"quellix-desktop"_s}},
        {u"lib"_s, {u"quellix-desktop"_s}},
        {u"share"_s, {u"quellix-desktop"_s, u"applications"_s, u"icons"_s}},
    };
    return entries;
}

// Hidden and system entries are included so that checkTree() also sees dot files, sockets and
// dangling links.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An installation folder named "quellix" gives ".quellix.update-"; making and cleaning up must use
// the same prefix.
QString siblingPrefix(const QString &installation)
{
    return u"."_s + QFileInfo(installation).fileName() + u".update-"_s;
}

// The two folders trade places in one step.
bool exchange(const QString &a, const QString &b)
{
    // The exchange needs both paths to exist on one file system, which is why the new tree is
    // built beside the installation.
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
        == 0;
}

} // namespace

QString executablePath(const QString &installation)
{
    return installation + u"/bin/quellix-desktop"_s;
}

std::optional<QString> checkTree(const QString &folder)
{
    const QHash<QString, QStringList> &allowed = allowedEntries();
    for (const QString &name : entriesOf(folder)) {
        const QFileInfo entry(folder + u'/' + name);
        // isDir() follows links, so a link to a folder would pass without the separate test.
        if (!allowed.contains(name) || entry.isSymLink() || !entry.isDir())
            return u"%1 holds %2, which is not part of the app"_s.arg(folder, name);
        // Names are compared on this second level only; what lies deeper is not looked at.
        for (const QString &inner : entriesOf(entry.filePath())) {
            if (!allowed.value(name).contains(inner))
                return u"%1 holds %2/%3, which is not part of the app"_s.arg(folder, name, inner);
        }
    }
    const QFileInfo executable(executablePath(folder));
    if (executable.isSymLink() || !executable.isFile() || !executable.isExecutable())
        return u"%1 has no executable bin/quellix-desktop"_s.arg(folder);
    return std::nullopt;
}

std::optional<QString> whyNotUpdatable(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir())
        return u"The installation folder %1 does not exist"_s.arg(folder);
    // The canonical path is compared, so a link that leads to the root or the home folder is
    // refused as well.
    if (canonical == u"/"_s || canonical == QDir::cleanPath(HomeDirectory::real()))
        return u"The app is not installed in a folder of its own"_s;
    if (std::optional<QString> tree = checkTree(canonical))
        return u"The app is not installed in a folder of its own: "_s + *tree;
    struct stat st {};
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return u"The installation folder %1 belongs to another user"_s.arg(canonical);
    const QString parent = QFileInfo(canonical).absolutePath();
    // The parent counts too: the sibling folder is created there, and the exchange changes the
    // parent's entries.
    if (::access(QFile::encodeName(canonical).constData(), W_OK) != 0
        || ::access(QFile::encodeName(parent).constData(), W_OK) != 0)
        return u"The installation folder %1 cannot be written by this user"_s.arg(canonical);
    return std::nullopt;
}

std::optional<QString> makeSiblingFolder(const QString &installation, QString *error)
{
    const QString parent = QFileInfo(installation).absolutePath();
    const QString prefix = siblingPrefix(installation);
    // Folders of an update that was interrupted (the process ended between unpacking and the
    // exchange, or after the exchange before the old tree was removed).
    for (const QString &name : QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Runs before the new folder exists, since that one will carry the same prefix.
        if (name.startsWith(prefix))
            removeItem(parent + u'/' + name);
    }
    // mkdtemp() writes the chosen name over the X characters, so after the call this buffer holds
    // the real path. It creates the folder with mode 0700, hence the wider mode set afterwards.
    QByteArray pattern = QFile::encodeName(parent + u'/' + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *error = u"Could not make a folder beside the installation: "_s + errnoText();
        return std::nullopt;
    }
    ::chmod(pattern.constData(), 0755);
    return QFile::decodeName(pattern);
}

std::optional<QString> replace(const QString &installation, const QString &sibling, QString *leftover)
{
    if (!exchange(sibling, installation)) {
        // Taken before removeItem(), whose own system calls may overwrite errno.
        const QString reason = errnoText();
        removeItem(sibling);
        return u"Could not put the new build in place: "_s + reason;
    }
    // The sibling now holds the old build.
    if (const std::optional<QString> failure = removeItem(sibling); failure && leftover)
        *leftover = u"Could not remove the previous build at %1: %2"_s.arg(sibling, *failure);
    return std::nullopt;
}

QString treeVersion(const QString &folder)
{
    // A file that cannot be opened gives an empty version; of a larger one no more than 1 MiB (1
    // << 20 bytes) is read.
    QFile file(folder + u"/share/quellix-desktop/info.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return AppInfo::fromJson(file.read(1 << 20)).appVersion;
}

} // namespace quellix::UpdateInstallation
