/*
 * Passes the turn from a running process to the one it starts, and keeps a one-shot flag in the
 * settings. The starting side puts its process id in the child's environment only; the started
 * side reads that id, drops it and blocks until that process has gone or the limit is reached. The
 * flag plays no part in the wait, and taking it also removes it.
 */
#include "updater/Relaunch.h"

#include "base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix::Relaunch {

namespace {
constexpr char kVariable[] = "QUELLIX_DESKTOP_RELAUNCH_AFTER";
}

QString environmentVariable()
{
    return QString::fromLatin1(kVariable);
}

std::optional<QString> start(const QString &executable)
{
    QProcess process;
    process.setProgram(executable);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(environmentVariable(), QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return u"Could not start "_s + executable + u": "_s + process.errorString();
    return std::nullopt;
}

void waitForPreviousProcess(std::chrono::milliseconds limit)
{
    const QByteArray value = qgetenv(kVariable);
    if (value.isEmpty())
        return;
    // Dropped before the value is checked, so processes started later do not inherit it, even when
    // it is malformed.
    qunsetenv(kVariable);
    bool ok = false;
    const pid_t pid = value.toInt(&ok);
    // kill() takes zero and negative ids for groups of processes, and a wait for this very process
    // could only run into the limit.
    if (!ok || pid <= 1 || pid == ::getpid())
        return;

    // The handle turns readable when the process ends, child or not, and stays bound to that
    // process even if its id is reused.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, int(limit.count()));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        return;
    }
    if (errno == ESRCH)
        return; // already gone
    // Kernels without process handles: look every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Signal 0 delivers nothing; it only tests whether the process can be signalled.
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(50);
}

QString markerKey()
{
    return u"UpdaterRelaunch"_s;
}

void setMarker()
{
    Settings::write(markerKey(), true);
}

void clearMarker()
{
    Settings::remove(markerKey());
}

bool takeMarker()
{
    if (!Settings::contains(markerKey()))
        return false;
    // A value that does not read as a bool counts as false, yet is removed like the rest.
    const bool marked = Settings::readBool(markerKey()).value_or(false);
    clearMarker();
    return marked;
}

} // namespace quellix::Relaunch
