#include "integrations/DetachedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quellix {

namespace {

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Follows one child until it ends and reaps it then. It lives beyond the start's wait when the
// child is still running, and goes away once the child has been reaped (or with the app).
class ChildWatch final : public QObject {
    Q_OBJECT
public:
    explicit ChildWatch(pid_t pid) : QObject(QCoreApplication::instance()), m_pid(pid)
    {
        m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd < 0)
            return;
        m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { reap(); });
    }
    ~ChildWatch() override
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    bool follows() const { return m_pidfd >= 0; }
    bool hasExited() const { return m_exited; }
    int exitStatus() const { return m_status; }

    // Checks once without waiting (for a watch that cannot follow the child).
    void poll()
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = statusOf(status);
        }
    }

    // The start's wait is over: a child that has ended is done with; one that runs on is
    // followed until it ends.
    void release()
    {
        m_released = true;
        if (m_exited) {
            deleteLater();
        } else if (!follows()) {
            // No process descriptor on this system: a thread of its own waits for the child.
            std::thread([pid = m_pid] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            deleteLater();
        }
    }

signals:
    void settled();

private:
    void reap()
    {
        int status = 0;
        const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
        if (reaped == 0)
            return;
        m_notifier->setEnabled(false);
        m_exited = true;
        m_status = reaped == m_pid ? statusOf(status) : -1;
        if (m_released)
            deleteLater();
        else
            emit settled();
    }

    pid_t m_pid;
    int m_pidfd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_exited = false;
    bool m_released = false;
    int m_status = 0;
};

std::vector<std::string> encoded(const QStringList &texts)
{
    std::vector<std::string> result;
    result.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        result.push_back(text.toLocal8Bit().toStdString());
    return result;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (std::string &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// posix_spawn: the child gets a session of its own, default signal handling, an empty signal
// mask and the null device as its standard streams. Returns 0 or the error number.
int spawn(const QString &program, const QStringList &arguments, const QStringList &environment, pid_t *pid)
{
    std::string path = QFile::encodeName(program).toStdString();
    std::vector<std::string> argv = encoded(QStringList{program} + arguments);
    std::vector<std::string> envp = encoded(environment);
    std::vector<char *> argvPointers = pointers(argv);
    std::vector<char *> envpPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(pid, path.c_str(), &actions, &attributes, argvPointers.data(), envpPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

} // namespace

QCoro::Task<DetachedProcess::Start> DetachedProcess::start(QString program, QStringList arguments,
                                                           QStringList environment, std::chrono::milliseconds grace,
                                                           std::shared_ptr<TimerSource> timers)
{
    pid_t pid = 0;
    const int rc = spawn(program, arguments, environment, &pid);
    if (rc != 0) {
        Start failed;
        failed.kind = Start::Kind::failedToStart;
        failed.error = QString::fromLocal8Bit(std::strerror(rc));
        co_return failed;
    }

    QPointer<ChildWatch> watch = new ChildWatch(pid);
    auto settled = qCoro(watch.data(), &ChildWatch::settled);
    const std::shared_ptr<TimerHandle> timer = timers->singleShot(grace, [watch] {
        if (watch)
            emit watch->settled();
    });
    co_await std::move(settled);
    timer->cancel();

    Start result;
    result.pid = pid;
    if (!watch) {
        // The app is going away: nothing is known beyond the start.
        result.kind = Start::Kind::running;
        co_return result;
    }
    if (!watch->follows())
        watch->poll();
    if (watch->hasExited()) {
        result.kind = Start::Kind::exited;
        result.exitStatus = watch->exitStatus();
    } else {
        result.kind = Start::Kind::running;
    }
    watch->release();
    co_return result;
}

} // namespace quellix

#include "DetachedProcess.moc"
