#include "updater/UpdateCache.h"

#include "base/AppInfo.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix::UpdateCache {

namespace {

constexpr auto kPrefix = "update-"_L1;
constexpr auto kSuffix = ".archive"_L1;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString folder()
{
    return AppInfo::cacheDirectory() + u"/updates"_s;
}

QString archiveTemplate(const QString &folder)
{
    return folder + u'/' + kPrefix + u"XXXXXX"_s + kSuffix;
}

bool hold(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

Sweep removeStaleArchives(const QString &folder)
{
    Sweep sweep;
    const QStringList names = QDir(folder).entryList({kPrefix + u'*' + kSuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        // Opened without following a link and without waiting on a pipe put in its place.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                sweep.failures.append(name + u": "_s + errnoText(errno));
            continue;
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            continue;
        }
        // A running download holds its archive: it stays. The lock is held through the removal,
        // so no download can take the file up meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                sweep.failures.append(name + u": "_s + errnoText(errno));
            ::close(fd);
            continue;
        }
        if (::unlink(path.constData()) == 0)
            sweep.removed.append(name);
        else if (errno != ENOENT)
            sweep.failures.append(name + u": "_s + errnoText(errno));
        ::close(fd);
    }
    return sweep;
}

} // namespace quellix::UpdateCache
