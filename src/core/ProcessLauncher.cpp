#include "core/ProcessLauncher.h"

#include "core/OffThreadCall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <optional>
#include <stop_token>

namespace quellix {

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
    }

    void begin()
    {
        if (m_launcher.m_shutDown || m_control.stopToken.stop_requested())
            return deliver(ProcessLaunchError::cancelled(m_command.program));
        const auto now = std::chrono::steady_clock::now();
        if (m_control.deadline && now >= *m_control.deadline)
            return deliver(ProcessLaunchError::timedOut(m_command.program));

        m_process.setProgram(m_command.program);
        m_process.setArguments(m_command.arguments);
        m_process.setProcessEnvironment(m_command.environment);
        m_process.setStandardInputFile(QProcess::nullDevice());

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
            if (m_failure)
                return deliver(*m_failure);
            deliver(ProcessLauncher::Result{std::move(m_stdout), std::move(m_stderr), code, status == QProcess::CrashExit});
        });
        QObject::connect(&m_deadlineTimer, &QTimer::timeout, this,
                         [this] { terminateWith(ProcessLaunchError::timedOut(m_command.program)); });
        QObject::connect(&m_graceTimer, &QTimer::timeout, this, [this] { m_process.kill(); });

        m_registered = true;
        m_launcher.m_children.insert(this);
        ++m_launcher.m_live;
        m_process.start(QIODevice::ReadOnly);
        if (m_delivered)
            return;

        if (m_control.stopToken.stop_possible()) {
            // Runs on the thread that requests the stop; the object outlives it because the
            // callback is unregistered (waiting for a running one) before the object goes.
            m_stopCallback.emplace(m_control.stopToken, std::function<void()>([this] {
                QMetaObject::invokeMethod(this, [this] { terminateWith(ProcessLaunchError::cancelled(m_command.program)); },
                                          Qt::QueuedConnection);
            }));
        }
        if (m_control.deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_control.deadline - now);
            m_deadlineTimer.start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(0)));
        }
    }

    QProcess &process() { return m_process; }

    // Ends the child gently: SIGTERM now, SIGKILL when it is still there after the grace period.
    void terminateWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        m_process.terminate();
        m_graceTimer.start(m_launcher.terminationGrace());
    }

private:
    void killWith(ProcessLaunchError error)
    {
        if (m_delivered || m_failure)
            return;
        m_failure = std::move(error);
        m_deadlineTimer.stop();
        m_process.kill();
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
        m_stopCallback.reset();
        if (m_registered) {
            m_launcher.m_children.remove(this);
            --m_launcher.m_live;
        }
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
    std::optional<ProcessLaunchError> m_failure;
    std::optional<std::stop_callback<std::function<void()>>> m_stopCallback;
    bool m_registered = false;
    bool m_delivered = false;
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
    // Reaping happens inside waitForFinished, which delivers each run; the objects themselves
    // are only deleted later (deleteLater), so the pointers stay valid here.
    const QDeadlineTimer grace(terminationGrace());
    for (ChildRun *run : runs) {
        QProcess &process = run->process();
        if (process.state() == QProcess::NotRunning)
            continue;
        if (!process.waitForFinished(int(std::max<qint64>(grace.remainingTime(), 0)))) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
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
    m_thread->quit();
    m_thread->wait();
}

} // namespace quellix
