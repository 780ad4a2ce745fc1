/*
 * Deletes depth first through directory descriptors. removeItem() encodes the path and passes it
 * to removeAt(), which unlinks a plain entry directly, or opens a folder, calls itself for each
 * child and removes the emptied folder last. Each folder being emptied keeps its descriptor open,
 * so nesting depth costs descriptors.
 */
#include "base/FileRemoval.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quellix {

namespace {

QString describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Removes the entry `name` of the open folder `parentFd`.
std::optional<QString> removeAt(int parentFd, const char *name)
{
    struct stat info {};
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return describeErrno(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parentFd, name, 0) != 0)
            return describeErrno(errno);
        return std::nullopt;
    }

    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return describeErrno(errno);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        // Saved first, because close() may change errno. After a successful fdopendir() the
        // descriptor belongs to dir, and closedir() closes it.
        const int error = errno;
        ::close(fd);
        return describeErrno(error);
    }
    // Read the names first: removing while reading may skip entries.
    std::vector<std::string> names;
    errno = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    std::optional<QString> failure;
    for (const std::string &child : names) {
        // A failed child does not stop its siblings from being removed, but the first error is
        // kept and the folder itself then stays.
        if (auto error = removeAt(::dirfd(dir), child.c_str()); error && !failure)
            failure = error;
    }
    ::closedir(dir);
    if (failure)
        return failure;
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
        return describeErrno(errno);
    return std::nullopt;
}

} // namespace

std::optional<QString> removeItem(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return describeErrno(ENOENT);
    // AT_FDCWD resolves a relative path against the working directory; an absolute path ignores
    // it.
    return removeAt(AT_FDCWD, encoded.constData());
}

} // namespace quellix
