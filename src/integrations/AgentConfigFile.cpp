#include "integrations/AgentConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quellix::AgentConfigFile {

namespace {
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
} // namespace

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

ReadResult read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    return {std::move(bytes), QString()};
}

QString writeTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // A bounded walk: a loop of links ends here and the write then fails at open.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = QDir::cleanPath(target);
    }
    return current;
}

std::optional<mode_t> permissionBits(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

namespace {

// True when this process may give a file it creates the owner and group `uid` and `gid`:
// its own, a group it belongs to, or any at all for the superuser. A file created in a folder
// whose set-group-id bit is set takes the folder's group by itself.
bool canGiveOwnership(uid_t uid, gid_t gid, const QString &folder)
{
    if (::geteuid() == 0)
        return true;
    if (uid != ::geteuid())
        return false;
    if (gid == ::getegid())
        return true;
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) == 0 && (dir.st_mode & S_ISGID) && dir.st_gid == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    return false;
}

} // namespace

namespace {

// A folder its owner made read-only, or one this process may not write in (the mode bits
// count also for the superuser, who could write anyway: the user's choice stands). None when
// the folder is missing: the operation then fails on its own.
std::optional<QString> folderRefusal(const QString &folder)
{
    struct stat st {};
    if (::stat(encoded(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    if (!(st.st_mode & S_IWUSR) || ::access(encoded(folder).constData(), W_OK | X_OK) != 0)
        return folder + QStringLiteral(" is read-only");
    return std::nullopt;
}

// The folders inside `folder` (links not followed) and `folder` itself.
std::optional<QString> treeRefusal(const QString &folder, int depth)
{
    if (const std::optional<QString> refusal = folderRefusal(folder))
        return refusal;
    if (::access(encoded(folder).constData(), R_OK) != 0)
        return folder + QStringLiteral(" cannot be listed");
    if (depth > 64)
        return std::nullopt;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                                                     | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (const std::optional<QString> refusal = treeRefusal(folder + QLatin1Char('/') + name, depth + 1))
            return refusal;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> removalRefusal(const QString &path)
{
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (const std::optional<QString> refusal = folderRefusal(QFileInfo(absolute).absolutePath()))
        return refusal;
    if (S_ISDIR(st.st_mode))
        return treeRefusal(absolute, 0);
    return std::nullopt;
}

std::optional<QString> writeRefusal(const QString &path)
{
    const QString target = writeTarget(path);
    if (const std::optional<QString> refusal = folderRefusal(QFileInfo(target).absolutePath()))
        return refusal;
    struct stat st {};
    if (::stat(encoded(target).constData(), &st) != 0)
        return std::nullopt;
    if (!(st.st_mode & S_IWUSR))
        return target + QStringLiteral(" is read-only");
    if (!canGiveOwnership(st.st_uid, st.st_gid, QFileInfo(target).absolutePath()))
        return target + QStringLiteral(" belongs to user %1 and group %2, which a rewritten file could not keep")
                            .arg(st.st_uid)
                            .arg(st.st_gid);
    return std::nullopt;
}

QString temporaryPrefix(const QString &target)
{
    return QFileInfo(target).fileName() + QStringLiteral(".quellix-tmp-");
}

namespace {

// The temporary files this process is writing right now: never stale.
QMutex &inFlightMutex()
{
    static QMutex mutex;
    return mutex;
}
QSet<QString> &inFlight()
{
    static QSet<QString> paths;
    return paths;
}

bool processIsRunning(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Removes temporary files of ours beside `target` whose writer is gone: another process that
// no longer runs, or this one when it is not writing that file now.
void removeStaleTemporaries(const QString &target)
{
    const QFileInfo info(target);
    const QString prefix = temporaryPrefix(target);
    const QDir folder = info.absoluteDir();
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString rest = name.mid(prefix.size());
        bool numeric = false;
        const pid_t pid = pid_t(rest.section(QLatin1Char('-'), 0, 0).toLongLong(&numeric));
        if (!numeric || !rest.contains(QLatin1Char('-')))
            continue;
        const QString path = folder.absoluteFilePath(name);
        if (pid == ::getpid()) {
            QMutexLocker lock(&inFlightMutex());
            if (inFlight().contains(path))
                continue;
        } else if (processIsRunning(pid)) {
            continue;
        }
        ::unlink(encoded(path).constData());
    }
}

class InFlight {
public:
    explicit InFlight(QString path) : m_path(std::move(path))
    {
        QMutexLocker lock(&inFlightMutex());
        inFlight().insert(m_path);
    }
    ~InFlight()
    {
        QMutexLocker lock(&inFlightMutex());
        inFlight().remove(m_path);
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    QString m_path;
};

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error, mode_t modeForNewFile)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    const QString target = writeTarget(path);
    if (const std::optional<QString> refusal = writeRefusal(target)) {
        why = *refusal;
        return false;
    }
    removeStaleTemporaries(target);
    struct stat existing {};
    const bool exists = ::stat(encoded(target).constData(), &existing) == 0;
    const mode_t mode = exists ? (existing.st_mode & 07777) : modeForNewFile;

    const QString temporary = QFileInfo(target).absolutePath() + QLatin1Char('/') + temporaryPrefix(target)
        + QString::number(::getpid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate64(), 36);
    const InFlight registered(temporary);
    const QByteArray temporaryName = encoded(temporary);
    // Created readable by the owner alone, then given the final mode before any byte is in
    // it, so the content is never readable by more users than the file it replaces.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = systemError(QStringLiteral("Could not create ") + temporary);
        return false;
    }
    bool ok = true;
    struct stat created {};
    // The new file takes the old one's owner and group before its mode (a change of owner
    // clears the set-id bits) and before any byte is in it.
    if (exists && (::fstat(fd, &created) != 0 || created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)
        && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        why = systemError(QStringLiteral("Could not keep the owner of ") + target);
        ok = false;
    } else if (::fchmod(fd, mode) != 0) {
        why = systemError(QStringLiteral("Could not set the file mode"));
        ok = false;
    } else if (!writeAll(fd, bytes)) {
        why = systemError(QStringLiteral("Could not write ") + temporary);
        ok = false;
    } else if (::fsync(fd) != 0) {
        why = systemError(QStringLiteral("Could not flush ") + temporary);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        why = systemError(QStringLiteral("Could not close ") + temporary);
        ok = false;
    }
    if (ok && ::rename(temporaryName.constData(), encoded(target).constData()) != 0) {
        why = systemError(QStringLiteral("Could not replace ") + target);
        ok = false;
    }
    if (!ok)
        ::unlink(temporaryName.constData());
    return ok;
}

} // namespace quellix::AgentConfigFile
