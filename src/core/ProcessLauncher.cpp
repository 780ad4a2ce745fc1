#include "core/ProcessLauncher.h"

#include "core/OffThreadCall.h"

#include "base/LoggerFactory.h"
#include "guardian/GuardianProtocol.h"
#include "guardian/ProcessTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <mutex>
#include <optional>
#include <stop_token>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quellix {

namespace {

// How long a group that was sent SIGKILL may take to go; beyond it the run is delivered anyway
// (SIGKILL cannot be ignored, so only a process stuck in the kernel stays).
constexpr std::chrono::milliseconds kKillBound{5000};
// Without process descriptors (a kernel before 5.3), how often an ending run looks again whether
// its processes are gone: from the first interval, doubling up to the last.
constexpr std::chrono::milliseconds kFirstLook{10};
constexpr std::chrono::milliseconds kLastLook{500};

// A process descriptor of `pid`, or -1 (none on this kernel, or the process is gone).
int openProcess(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

void signalProcess(int pidfd, pid_t pid, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
        return;
    }
#endif
    Q_UNUSED(pidfd);
    ::kill(pid, signal);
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

// The guardian process, the app's end of its socket and the run table they share. Lives on the
// launcher thread. Started when the first run needs it; if it ever dies while runs are live it
// is started again (at most once a second) with the same table, which still lists every live
// run.
class ProcessLauncher::Guardian : public QObject {
public:
    Guardian(ProcessLauncher &launcher, QObject *parent)
        : QObject(parent), m_launcher(launcher), m_log(LoggerFactory::logger(QStringLiteral("cli")))
    {
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setStandardInputFile(QProcess::nullDevice());
        QObject::connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            ended(status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited with ") + QString::number(code));
        });
        QObject::connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(QStringLiteral("could not start: ") + m_process->errorString());
        });
    }

    ~Guardian() override
    {
        stop();
        if (m_table)
            ::munmap(m_table, sizeof(guardian::RunTable));
        if (m_tableFd >= 0)
            ::close(m_tableFd);
    }

    // A slot of the run table for a run about to start, the guardian started first when none
    // runs; none without a guardian (or with every slot taken), and the run then relies on
    // the death signal alone.
    std::atomic<std::int32_t> *takeSlot(int *index)
    {
        *index = -1;
        if (m_fd < 0 && !(m_started.isValid() && m_started.elapsed() < 1000))
            start();
        if (m_fd < 0 || !m_table || m_freeSlots.empty())
            return nullptr;
        *index = m_freeSlots.back();
        m_freeSlots.pop_back();
        return &m_table->pids[*index];
    }

    void releaseSlot(int index)
    {
        if (index < 0 || !m_table)
            return;
        m_table->pids[index].store(0);
        m_freeSlots.push_back(index);
    }

    bool isRunning() const { return m_fd >= 0; }

    // A normal quit: the guardian ends what the table still lists (nothing, once every run was
    // ended; the runs handed over at quit otherwise: SIGTERM, and SIGKILL after the grace
    // period) and exits without waiting for the app's end. The app does not wait for it either:
    // its process object is left as it is (a QProcess would kill it when destroyed).
    void stop()
    {
        if (m_fd >= 0)
            ::send(m_fd, &guardian::quitMessage, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        closeSocket();
        if (m_process->state() != QProcess::NotRunning) {
            // Let go and never destroyed: destroying a QProcess kills and waits for its child,
            // and the guardian must outlive the app to end the runs handed to it. Kept in a
            // list that is never freed, so the object stays reachable rather than leaked.
            static auto *const letGo = new std::vector<QProcess *>;
            m_process->disconnect(this);
            m_process->setParent(nullptr);
            letGo->push_back(m_process);
            m_process = new QProcess(this);
        }
        m_launcher.m_guardianPid = 0;
    }

private:
    bool makeTable()
    {
        if (m_table)
            return true;
        m_tableFd = ::memfd_create("quellix-desktop-runs", MFD_CLOEXEC);
        if (m_tableFd < 0 || ::ftruncate(m_tableFd, sizeof(guardian::RunTable)) != 0) {
            m_log.error(QStringLiteral("Process guardian: no run table: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        void *table = ::mmap(nullptr, sizeof(guardian::RunTable), PROT_READ | PROT_WRITE, MAP_SHARED, m_tableFd, 0);
        if (table == MAP_FAILED) {
            m_log.error(QStringLiteral("Process guardian: no run table: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // A fresh file reads as zeros: every slot free.
        m_table = static_cast<guardian::RunTable *>(table);
        m_freeSlots.reserve(guardian::tableSlots);
        for (int i = guardian::tableSlots - 1; i >= 0; --i)
            m_freeSlots.push_back(i);
        return true;
    }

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
        if (!makeTable())
            return;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            m_log.error(QStringLiteral("Process guardian: no socket pair: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const int guardianEnd = ends[1];
        // In the child before exec: the socket becomes its standard input and the table its
        // descriptor 3, and a group of its own keeps a terminal's job signals (Ctrl-C, Ctrl-Z)
        // away from it.
        m_process->setChildProcessModifier([guardianEnd, table = m_tableFd] {
            ::dup2(guardianEnd, STDIN_FILENO);
            if (table == guardian::tableDescriptor)
                ::fcntl(table, F_SETFD, 0);
            else
                ::dup2(table, guardian::tableDescriptor);
            ::setpgid(0, 0);
        });
        m_process->setProgram(program);
        m_process->setArguments({QString::number(m_launcher.terminationGrace().count())});
        m_process->start();
        ::close(guardianEnd);
        if (m_process->state() == QProcess::NotRunning) {
            ::close(ends[0]);
            return;
        }
        m_fd = ends[0];
        m_launcher.m_guardianPid = m_process->processId();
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
            if (m_fd < 0 && !m_launcher.m_children.isEmpty())
                start();
        });
    }

    void closeSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    ProcessLauncher &m_launcher;
    OLogger m_log;
    QProcess *m_process = new QProcess(this);
    int m_fd = -1;
    int m_tableFd = -1;
    guardian::RunTable *m_table = nullptr;
    std::vector<int> m_freeSlots;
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
        m_look.setSingleShot(true);
        m_killBound.setSingleShot(true);
    }

    ~ChildRun() override
    {
        for (Watch &watch : m_watches)
            forget(watch);
    }

    void begin()
    {
        if (m_launcher.m_shutDown || m_launcher.m_quitting || m_control.stopToken.stop_requested())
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
        // own, so that whatever the tool starts can be ended with it, become the subreaper of
        // everything it starts (a program that leaves the group, or whose parent exits, stays
        // its descendant while it lives), and enter itself in the guardian's run table before
        // anything of the tool runs, so that no moment is left in which the app could die with
        // the run unknown to the guardian; when the app died before that, the child gives up at
        // once. Without a guardian the child is sent SIGTERM when the thread that started it
        // (the launcher thread) ends.
        std::atomic<std::int32_t> *const slot = m_launcher.takeRunSlot(&m_slot);
        m_process.setChildProcessModifier([parent = ::getpid(), slot] {
            ::setpgid(0, 0);
            if (slot) {
                ::prctl(PR_SET_CHILD_SUBREAPER, 1);
                slot->store(std::int32_t(::getpid()));
            } else {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            }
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
        QObject::connect(&m_look, &QTimer::timeout, this, [this] { deliverWhenGroupIsEmpty(); });
        QObject::connect(&m_killBound, &QTimer::timeout, this, [this] {
            if (m_leaderReaped)
                deliver(*m_failure);   // only a process stuck in the kernel is left
        });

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

    // At quit, with a guardian: the run is over for the app (its caller is told it was
    // cancelled) but stays listed in the guardian's table, which ends its processes (SIGTERM,
    // SIGKILL after the grace period) while the app goes on quitting. The object is left as it is:
    // its QProcess would kill the child and wait for it if it were destroyed.
    void handOver()
    {
        m_handedOver = true;
        deliver(ProcessLaunchError::cancelled(m_command.program));
    }

    QProcess &process() { return m_process; }
    pid_t group() const { return m_pgid; }

    // Ends the child's process group and whatever the run started outside it gently: SIGTERM
    // now, SIGKILL to whatever is left after the grace period. The run is delivered once none
    // is left.
    void terminateWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        noteProcesses(true);
        signalGroup(SIGTERM);
        signalKnown(SIGCONT);
        m_graceTimer.start(m_launcher.terminationGrace());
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
        waitForTheEnd(grace);
        if (m_delivered)
            return;
        killGroup();
        waitForTheEnd(QDeadlineTimer(kKillBound));
        m_leaderReaped = m_process.state() == QProcess::NotRunning;
        if (m_failure && m_leaderReaped)
            deliver(*m_failure);
    }

private:
    // One process of the run, watched for its end through a process descriptor (a notifier on
    // the launcher thread's event loop: no polling) or, without one, looked at again from time
    // to time.
    struct Watch {
        processtree::Member member;
        int pidfd = -1;
        QSocketNotifier *notifier = nullptr;
        bool ended = false;
    };

    // The output bound and read failures: SIGKILL to the whole group at once.
    void killWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        killGroup();
    }

    // Stops (with `stop`) and lists every process of the run not listed yet: its group, and,
    // as the child is the subreaper of all it starts, every descendant (a program that left the
    // group with setsid() too). Reads only the run's own processes' entries (and those of
    // processes that began after its child), never a snapshot of the machine. Each new one is
    // watched for its end.
    void noteProcesses(bool stop)
    {
        if (m_pgid <= 0)
            return;
        if (m_leaderStarted == 0 && m_process.state() != QProcess::NotRunning) {
            processtree::Process leader;
            if (processtree::read(m_pgid, leader))
                m_leaderStarted = leader.started;
        }
        std::vector<processtree::Member> members;
        members.reserve(m_watches.size());
        for (const Watch &watch : m_watches)
            members.push_back(watch.member);
        if (processtree::collectRun(m_pgid, m_leaderStarted, members, stop) == 0)
            return;
        for (size_t i = m_watches.size(); i < members.size(); ++i)
            watch(members[i]);
    }

    void watch(const processtree::Member &member)
    {
        Watch &watch = m_watches.emplace_back();
        watch.member = member;
        watch.pidfd = openProcess(member.pid);
        // The descriptor names the process that had this pid when it was opened: still the one
        // listed, or the listed one has gone.
        if (watch.pidfd >= 0 && !processtree::isLive(member)) {
            forget(watch);
            return;
        }
        if (watch.pidfd < 0)
            return;   // looked at again from time to time (lookAgainLater)
        watch.notifier = new QSocketNotifier(watch.pidfd, QSocketNotifier::Read, this);
        const pid_t pid = member.pid;
        QObject::connect(watch.notifier, &QSocketNotifier::activated, this, [this, pid] {
            for (Watch &watch : m_watches) {
                if (watch.member.pid == pid && watch.pidfd >= 0)
                    forget(watch);
            }
            deliverWhenGroupIsEmpty();
        });
    }

    // The process has ended: its descriptor and notifier go.
    void forget(Watch &watch)
    {
        watch.ended = true;
        if (watch.notifier) {
            watch.notifier->setEnabled(false);
            watch.notifier->deleteLater();
            watch.notifier = nullptr;
        }
        if (watch.pidfd >= 0)
            ::close(watch.pidfd);
        watch.pidfd = -1;
    }

    // Whether a listed process still lives. Those watched through a descriptor are known
    // without a look; the others' own entries are read.
    bool knownProcessLives()
    {
        bool lives = false;
        for (Watch &watch : m_watches) {
            if (watch.ended)
                continue;
            if (watch.pidfd < 0 && !processtree::isLive(watch.member))
                watch.ended = true;
            else
                lives = true;
        }
        return lives;
    }

    bool hasLiveProcess()
    {
        if (knownProcessLives())
            return true;
        if (m_pgid <= 0 || (::kill(-m_pgid, 0) != 0 && errno == ESRCH))
            return false;
        // The group still answers although none of its listed processes lives: ended ones that
        // nobody has reaped yet, or processes started after the list was made. Look again (the
        // run's own processes only); once SIGKILL was sent, what is found now gets it too.
        const size_t listed = m_watches.size();
        noteProcesses(m_killSent.isValid());
        if (m_killSent.isValid()) {
            for (size_t i = listed; i < m_watches.size(); ++i)
                signalProcess(m_watches[i].pidfd, m_watches[i].member.pid, SIGKILL);
        }
        return knownProcessLives();
    }

    void signalGroup(int signal)
    {
        if (m_pgid <= 0)
            return;
        if (::kill(-m_pgid, signal) != 0 && m_process.state() != QProcess::NotRunning)
            ::kill(m_pgid, signal);   // not a group leader yet
        signalKnown(signal);
    }

    void signalKnown(int signal)
    {
        for (const Watch &watch : m_watches) {
            if (!watch.ended && (watch.pidfd >= 0 || processtree::isLive(watch.member)))
                signalProcess(watch.pidfd, watch.member.pid, signal);
        }
    }

    void killGroup()
    {
        m_graceTimer.stop();
        if (!m_killSent.isValid()) {
            m_killSent.start();
            m_killBound.start(kKillBound);
        }
        noteProcesses(true);
        signalGroup(SIGKILL);
        deliverWhenGroupIsEmpty();
    }

    void deliverWhenGroupIsEmpty()
    {
        if (m_delivered || !m_leaderReaped)
            return;
        if (!hasLiveProcess())
            return deliver(*m_failure);
        lookAgainLater();
    }

    // Processes without a descriptor are looked at again, less and less often; with
    // descriptors for all, their notifiers say when they end and nothing is polled.
    void lookAgainLater()
    {
        const bool unwatched = std::any_of(m_watches.cbegin(), m_watches.cend(),
                                           [](const Watch &watch) { return !watch.ended && watch.pidfd < 0; });
        if (!unwatched || m_look.isActive())
            return;
        m_lookInterval = std::clamp(m_lookInterval * 2, kFirstLook, kLastLook);
        m_look.start(m_lookInterval);
    }

    // Blocking (at quit): until every process of the run has ended or `deadline` has passed,
    // waiting on the processes' descriptors.
    void waitForTheEnd(const QDeadlineTimer &deadline)
    {
        while (!m_delivered && !deadline.hasExpired() && hasLiveProcess()) {
            std::vector<pollfd> fds;
            for (const Watch &watch : m_watches) {
                if (!watch.ended && watch.pidfd >= 0)
                    fds.push_back({watch.pidfd, POLLIN, 0});
            }
            const int wait = int(std::min<qint64>(deadline.remainingTime(), kLastLook.count()));
            if (fds.empty() || fds.size() < size_t(std::count_if(m_watches.cbegin(), m_watches.cend(),
                                                                  [](const Watch &w) { return !w.ended; })))
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int>(wait, int(kFirstLook.count()))));
            else
                ::poll(fds.data(), nfds_t(fds.size()), wait);
            for (Watch &watch : m_watches) {
                if (watch.ended || watch.pidfd < 0)
                    continue;
                pollfd fd{watch.pidfd, POLLIN, 0};
                if (::poll(&fd, 1, 0) > 0)
                    forget(watch);
            }
        }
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
        m_look.stop();
        m_killBound.stop();
        m_stopCallback.reset();
        if (m_registered) {
            m_launcher.m_children.remove(this);
            --m_launcher.m_live;
        }
        auto done = std::move(m_done);
        if (!m_handedOver) {
            // Ended, or left to run on purpose after a normal exit: either way no longer the app's.
            m_launcher.releaseRunSlot(m_slot);
            m_slot = -1;
            deleteLater();
        }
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
    QTimer m_look;
    QTimer m_killBound;
    std::chrono::milliseconds m_lookInterval{0};
    QElapsedTimer m_killSent;
    pid_t m_pgid = 0;
    std::chrono::milliseconds m_timeLimit{0};   // from the start to the deadline
    bool m_leaderReaped = false;
    std::optional<ProcessLaunchError> m_failure;
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
    std::vector<Watch> m_watches;   // the run's processes, found when it was ended
    unsigned long long m_leaderStarted = 0;
    bool m_registered = false;
    bool m_delivered = false;
    bool m_handedOver = false;
    int m_slot = -1;   // in the guardian's run table
};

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
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { endAtQuit(); }, Qt::DirectConnection);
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

void ProcessLauncher::endAtQuit()
{
    m_quitting = true;
    const auto here = [this] {
        if (!m_guardian || !m_guardian->isRunning())
            return terminateAllHere();
        const QList<ChildRun *> runs = m_children.values();
        for (ChildRun *run : runs)
            run->handOver();
        m_guardian->stop();
    };
    if (isLauncherThread())
        here();
    else if (m_thread->isRunning())
        QMetaObject::invokeMethod(m_context, here, Qt::BlockingQueuedConnection);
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

std::atomic<std::int32_t> *ProcessLauncher::takeRunSlot(int *index)
{
    Q_ASSERT(isLauncherThread());
    if (!m_guardian)
        m_guardian = new Guardian(*this, m_context);
    return m_guardian->takeSlot(index);
}

void ProcessLauncher::releaseRunSlot(int index)
{
    if (m_guardian)
        m_guardian->releaseSlot(index);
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
