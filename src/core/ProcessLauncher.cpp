#include "core/ProcessLauncher.h"

#include "core/OffThreadCall.h"

#include "base/LoggerFactory.h"
#include "guardian/GuardianProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quellix {

namespace {

// How often a run that is ending looks whether its process group is empty yet.
constexpr std::chrono::milliseconds kGroupPollInterval{20};
// How long a group that was sent SIGKILL may take to go; beyond it the run is delivered anyway
// (SIGKILL cannot be ignored, so only a process stuck in the kernel stays).
constexpr std::chrono::milliseconds kKillBound{5000};

// Whether the process group `pgid` still has a member that has not ended. A member that has
// ended but was not reaped yet (a zombie: its parent is gone and whoever adopted it does not
// reap) does not count.
bool groupHasLiveMember(pid_t pgid)
{
    if (pgid <= 0)
        return false;
    if (::kill(-pgid, 0) != 0 && errno == ESRCH)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields.at(0) == "Z" || fields.at(0) == "X")
            continue;
        if (fields.at(2).toLongLong() == pgid)
            return true;
    }
    return false;
}

QMutex &guardianProgramMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &guardianProgramOverride()
{
    static QString path;
    return path;
}

} // namespace

// The guardian process and the app's end of its socket. Lives on the launcher thread. Started
// when the first run needs it; if it ever dies while runs are live it is started again (at most
// once a second) and told every live group anew.
class ProcessLauncher::Guardian : public QObject {
public:
    Guardian(ProcessLauncher &launcher, QObject *parent)
        : QObject(parent), m_launcher(launcher), m_log(LoggerFactory::logger(QStringLiteral("cli")))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            ended(status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited with ") + QString::number(code));
        });
        QObject::connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(QStringLiteral("could not start: ") + m_process.errorString());
        });
    }

    ~Guardian() override { stop(); }

    // The app's end of the socket, the guardian started first when none runs; -1 without one.
    int socket()
    {
        if (m_fd >= 0)
            return m_fd;
        if (m_started.isValid() && m_started.elapsed() < 1000)
            return -1;
        start();
        return m_fd;
    }

    void send(guardian::Op op, pid_t group)
    {
        if (m_fd < 0 || group <= 0)
            return;
        const guardian::Message message{op, std::int32_t(group)};
        // Never blocks the launcher thread: a guardian that stopped reading only misses news.
        ::send(m_fd, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Closing the app's end makes the guardian end what is still registered and exit.
    void stop()
    {
        closeSocket();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(int(kKillBound.count()) * 2)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        m_launcher.m_guardianPid = 0;
    }

private:
    void start()
    {
        m_started.start();
        const QString program = ProcessLauncher::guardianProgram();
        if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
            if (!m_reportedMissing)
                m_log.error(QStringLiteral("Process guardian not found at ") + program
                            + QStringLiteral(": the tool's processes are not ended if the app is killed"));
            m_reportedMissing = true;
            return;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            m_log.error(QStringLiteral("Process guardian: no socket pair: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const int guardianEnd = ends[1];
        // In the child before exec: the socket becomes its standard input, and a group of its own
        // keeps a terminal's job signals (Ctrl-C, Ctrl-Z) away from it.
        m_process.setChildProcessModifier([guardianEnd] {
            ::dup2(guardianEnd, STDIN_FILENO);
            ::setpgid(0, 0);
        });
        m_process.setProgram(program);
        m_process.setArguments({QString::number(m_launcher.terminationGrace().count())});
        m_process.start();
        ::close(guardianEnd);
        if (m_process.state() == QProcess::NotRunning) {
            ::close(ends[0]);
            return;
        }
        m_fd = ends[0];
        m_launcher.m_guardianPid = m_process.processId();
        // A guardian started again learns the groups of the runs still live.
        for (ChildRun *run : std::as_const(m_launcher.m_children))
            send(guardian::Op::watch, pidOf(run));
    }

    void ended(const QString &how)
    {
        if (m_fd < 0)
            return;
        closeSocket();
        m_launcher.m_guardianPid = 0;
        m_log.error(QStringLiteral("Process guardian ") + how);
        if (m_launcher.m_children.isEmpty())
            return;
        QTimer::singleShot(1000, this, [this] {
            if (!m_launcher.m_children.isEmpty())
                socket();
        });
    }

    void closeSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    static pid_t pidOf(ChildRun *run);

    ProcessLauncher &m_launcher;
    OLogger m_log;
    QProcess m_process;
    int m_fd = -1;
    QElapsedTimer m_started;
    bool m_reportedMissing = false;
};

// One child process, from start to reaping. Lives on the launcher thread.
class ChildRun : public QObject {
public:
    ChildRun(ProcessLauncher &launcher, ProcessLauncher::Command command, RunControl control,
             std::function<void(ProcessLauncher::Outcome)> done)
        : m_launcher(launcher), m_command(std::move(command)), m_control(control.withDefaultDeadline(launcher.defaultTimeLimit())), m_done(std::move(done))
    {
        m_deadlineTimer.setSingleShot(true);
        m_graceTimer.setSingleShot(true);
        m_deadlineTimer.setTimerType(Qt::PreciseTimer);
        m_graceTimer.setTimerType(Qt::PreciseTimer);
        m_groupPoll.setTimerType(Qt::PreciseTimer);
    }

    void begin()
    {
        if (m_launcher.m_shutDown || m_control.stopToken.stop_requested())
            return deliver(ProcessLaunchError::cancelled(m_command.program));
        const auto now = std::chrono::steady_clock::now();
        m_timeLimit = std::chrono::ceil<std::chrono::milliseconds>(*m_control.deadline - now);
        if (now >= *m_control.deadline)
            return deliver(ProcessLaunchError::timedOut(m_command.program, m_timeLimit));

        m_process.setProgram(m_command.program);
        m_process.setArguments(m_command.arguments);
        m_process.setProcessEnvironment(m_command.environment);
        m_process.setStandardInputFile(QProcess::nullDevice());
        // In the child, before exec (async-signal-safe calls only): lead a process group of its
        // own, so that whatever the tool starts can be ended with it, and register that group
        // with the guardian before anything of the tool runs, so that no moment is left in which
        // the app could die with the group unknown to it. The child is also sent SIGTERM when
        // the thread that started it (the launcher thread) ends; when the app died before that
        // was armed, the child gives up at once.
        const int guardian = m_launcher.guardianSocket();
        m_process.setChildProcessModifier([parent = ::getpid(), guardian] {
            ::setpgid(0, 0);
            if (guardian >= 0) {
                const guardian::Message message{guardian::Op::watch, std::int32_t(::getpid())};
                ::send(guardian, &message, sizeof message, MSG_NOSIGNAL);
            }
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
        });

        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { drainOutputs(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, this, [this] { drainOutputs(); });
        QObject::connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                deliver(ProcessLaunchError::failedToStart(m_command.program, m_process.errorString()));
            else if (error == QProcess::ReadError)
                killWith(ProcessLaunchError::readFailed(m_command.program, m_process.errorString()));
        });
        QObject::connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            drainOutputs();
            // A normal exit ends nothing else: a tool may leave work behind on purpose.
            if (!m_failure)
                return deliver(ProcessLauncher::Result{std::move(m_stdout), std::move(m_stderr), code,
                                                       status == QProcess::CrashExit});
            m_leaderReaped = true;
            deliverWhenGroupIsEmpty();
        });
        QObject::connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
            terminateWith(ProcessLaunchError::timedOut(m_command.program, m_timeLimit));
        });
        QObject::connect(&m_graceTimer, &QTimer::timeout, this, [this] { killGroup(); });
        QObject::connect(&m_groupPoll, &QTimer::timeout, this, [this] { deliverWhenGroupIsEmpty(); });

        m_registered = true;
        m_launcher.m_children.insert(this);
        ++m_launcher.m_live;
        m_process.start(QIODevice::ReadOnly);
        if (m_delivered)
            return;
        // The child made its group before it exec'd, and start() returns after the exec: the
        // group exists now (a signal to it falls back to the child itself should it not yet).
        m_pgid = pid_t(m_process.processId());

        if (m_control.stopToken.stop_possible()) {
            // Runs on the thread that requests the stop; the object outlives it because the
            // callback is unregistered (waiting for a running one) before the object goes.
            m_stopCallback.emplace(m_control.stopToken, std::function<void()>([this] {
                QMetaObject::invokeMethod(this, [this] { terminateWith(ProcessLaunchError::cancelled(m_command.program)); },
                                          Qt::QueuedConnection);
            }));
        }
        m_deadlineTimer.start(std::max<std::chrono::milliseconds>(m_timeLimit, std::chrono::milliseconds(0)));
    }

    QProcess &process() { return m_process; }
    pid_t group() const { return m_pgid; }

    // Ends the child's process group gently: SIGTERM now, SIGKILL to whatever is left of the
    // group after the grace period. The run is delivered once the group is empty.
    void terminateWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        m_endingSince.start();
        signalGroup(SIGTERM);
        m_graceTimer.start(m_launcher.terminationGrace());
        m_groupPoll.start(kGroupPollInterval);
    }

    // At quit, on the launcher thread, blocking: waits for the group to go (SIGKILL after
    // `grace`) and delivers the run.
    void endNow(const QDeadlineTimer &grace)
    {
        if (m_delivered)
            return;
        if (m_process.state() != QProcess::NotRunning
            && !m_process.waitForFinished(int(std::max<qint64>(grace.remainingTime(), 0)))) {
            killGroup();
            m_process.waitForFinished(int(kKillBound.count()));
        }
        while (!m_delivered && !grace.hasExpired() && groupHasLiveMember(m_pgid))
            std::this_thread::sleep_for(kGroupPollInterval);
        if (m_delivered)
            return;
        killGroup();
        const QDeadlineTimer bound(kKillBound);
        while (!bound.hasExpired() && groupHasLiveMember(m_pgid)) {
            std::this_thread::sleep_for(kGroupPollInterval);
            signalGroup(SIGKILL);
        }
        m_leaderReaped = m_process.state() == QProcess::NotRunning;
        if (m_failure && m_leaderReaped)
            deliver(*m_failure);
    }

private:
    // The output bound and read failures: SIGKILL to the whole group at once.
    void killWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        m_endingSince.start();
        killGroup();
        m_groupPoll.start(kGroupPollInterval);
    }

    void signalGroup(int signal)
    {
        if (m_pgid <= 0)
            return;
        if (::kill(-m_pgid, signal) != 0 && m_process.state() != QProcess::NotRunning)
            ::kill(m_pgid, signal);   // not a group leader yet
    }

    void killGroup()
    {
        m_graceTimer.stop();
        if (!m_killSent.isValid())
            m_killSent.start();
        signalGroup(SIGKILL);
    }

    void deliverWhenGroupIsEmpty()
    {
        if (m_delivered || !m_leaderReaped)
            return;
        if (groupHasLiveMember(m_pgid)) {
            if (!m_killSent.isValid())
                return;   // SIGTERM sent; the grace timer escalates
            if (m_killSent.elapsed() < kKillBound.count()) {
                signalGroup(SIGKILL);   // a member may have started another since
                return;
            }
        }
        deliver(*m_failure);
    }

    void drainOutputs()
    {
        drain(m_stdout, QProcess::StandardOutput, m_command.stdoutLimit, QStringLiteral("stdout"));
        drain(m_stderr, QProcess::StandardError, m_command.stderrLimit, QStringLiteral("stderr"));
    }

    void drain(QByteArray &buffer, QProcess::ProcessChannel channel, qint64 limit, const QString &name)
    {
        const QByteArray chunk = channel == QProcess::StandardOutput ? m_process.readAllStandardOutput()
                                                                      : m_process.readAllStandardError();
        if (m_failure || chunk.isEmpty())
            return;   // after a failure the rest of the output is dropped
        if (limit > 0 && buffer.size() + chunk.size() > limit) {
            buffer = QByteArray();
            killWith(ProcessLaunchError::outputLimitExceeded(m_command.program, name, limit));
            return;
        }
        buffer += chunk;
    }

    void deliver(ProcessLauncher::Outcome outcome)
    {
        if (m_delivered)
            return;
        m_delivered = true;
        m_deadlineTimer.stop();
        m_graceTimer.stop();
        m_groupPoll.stop();
        m_stopCallback.reset();
        if (m_registered) {
            m_launcher.m_children.remove(this);
            --m_launcher.m_live;
        }
        // Ended, or left to run on purpose after a normal exit: either way no longer the app's.
        m_launcher.tellGuardian(int(guardian::Op::forget), m_pgid);
        auto done = std::move(m_done);
        deleteLater();
        done(std::move(outcome));
    }

    ProcessLauncher &m_launcher;
    ProcessLauncher::Command m_command;
    RunControl m_control;
    std::function<void(ProcessLauncher::Outcome)> m_done;
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    QTimer m_deadlineTimer;
    QTimer m_graceTimer;
    QTimer m_groupPoll;
    QElapsedTimer m_endingSince;
    QElapsedTimer m_killSent;
    pid_t m_pgid = 0;
    std::chrono::milliseconds m_timeLimit{0};   // from the start to the deadline
    bool m_leaderReaped = false;
    std::optional<ProcessLaunchError> m_failure;
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
    bool m_registered = false;
    bool m_delivered = false;
};

pid_t ProcessLauncher::Guardian::pidOf(ChildRun *run)
{
    return run->group();
}

ProcessLauncher &ProcessLauncher::instance()
{
    static ProcessLauncher *launcher = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { launcher = new ProcessLauncher(); });
    return *launcher;
}

ProcessLauncher::ProcessLauncher()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("quellix-launcher"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();

    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { terminateAll(); }, Qt::DirectConnection);
        qAddPostRoutine([] { ProcessLauncher::instance().shutdown(); });
    }
}

void ProcessLauncher::dispatch(std::function<void()> work)
{
    ProcessLauncher &launcher = instance();
    if (launcher.m_shutDown)
        return;
    QMetaObject::invokeMethod(launcher.m_context, std::move(work), Qt::QueuedConnection);
}

bool ProcessLauncher::isLauncherThread() const
{
    return QThread::currentThread() == m_thread;
}

void ProcessLauncher::start(Command command, RunControl control, std::function<void(Outcome)> done)
{
    Q_ASSERT(isLauncherThread());
    auto *run = new ChildRun(*this, std::move(command), std::move(control), std::move(done));
    run->begin();
}

QCoro::Task<ProcessLauncher::Result> ProcessLauncher::run(Command command, RunControl control)
{
    return awaitCall(OffThreadCall<Result>(&ProcessLauncher::dispatch, [command = std::move(command), control = std::move(control)](
                                                                           Completion<Result> completion) {
        instance().start(command, control, [completion](Outcome outcome) {
            if (auto *result = std::get_if<Result>(&outcome))
                completion.resolve(std::move(*result));
            else
                completion.reject(std::make_exception_ptr(std::get<ProcessLaunchError>(outcome)));
        });
    }));
}

void ProcessLauncher::terminateAllHere()
{
    const QList<ChildRun *> runs = m_children.values();
    for (ChildRun *run : runs)
        run->terminateWith(ProcessLaunchError::cancelled(run->process().program()));
    // Each run is delivered inside endNow; the objects themselves are only deleted later
    // (deleteLater), so the pointers stay valid here.
    const QDeadlineTimer grace(terminationGrace());
    for (ChildRun *run : runs)
        run->endNow(grace);
}

void ProcessLauncher::terminateAll()
{
    if (isLauncherThread()) {
        terminateAllHere();
        return;
    }
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(m_context, [this] { terminateAllHere(); }, Qt::BlockingQueuedConnection);
}

void ProcessLauncher::shutdown()
{
    if (m_shutDown.exchange(true))
        return;
    terminateAll();
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(m_context, [this] { stopGuardian(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

int ProcessLauncher::guardianSocket()
{
    Q_ASSERT(isLauncherThread());
    if (!m_guardian)
        m_guardian = new Guardian(*this, m_context);
    return m_guardian->socket();
}

void ProcessLauncher::tellGuardian(int op, pid_t group)
{
    if (m_guardian)
        m_guardian->send(guardian::Op(op), group);
}

void ProcessLauncher::stopGuardian()
{
    delete m_guardian;
    m_guardian = nullptr;
}

void ProcessLauncher::setGuardianProgram(const QString &path)
{
    QMutexLocker lock(&guardianProgramMutex());
    guardianProgramOverride() = path;
}

QString ProcessLauncher::guardianProgram()
{
    {
        QMutexLocker lock(&guardianProgramMutex());
        if (!guardianProgramOverride().isEmpty())
            return guardianProgramOverride();
    }
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../lib/quellix-desktop/quellix-desktop-guardian"));
}

} // namespace quellix
