#pragma once

#include "core/ProcessLaunchError.h"
#include "core/RunControl.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

class QObject;
class QThread;

namespace quellix {

class ChildRun;

// The bridge's own process launcher. Children are started by direct exec (no shell) with an
// argument list, a full environment and the null device as standard input, and are handled
// event-driven on one launcher thread with its own event loop: no thread blocks while a child
// runs, so hung children never hold up other runs. Each output is bounded while it is read;
// a child that passes a bound is killed. Live children are kept in a registry and ended when
// the app quits.
class ProcessLauncher {
public:
    struct Command {
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        qint64 stdoutLimit = 0;   // bytes; 0 = unbounded
        qint64 stderrLimit = 0;
    };

    struct Result {
        QByteArray standardOutput;
        QByteArray standardError;
        int exitCode = 0;
        bool crashed = false;   // ended by a signal
    };

    using Outcome = std::variant<Result, ProcessLaunchError>;

    static ProcessLauncher &instance();

    // Runs `work` on the launcher thread (queued). Dropped once the launcher has shut down.
    static void dispatch(std::function<void()> work);
    bool isLauncherThread() const;

    // On the launcher thread only: starts a child, under the control's deadline or the default one. `done` is called once, on the launcher
    // thread, after the child has been reaped (or when it could not be started).
    void start(Command command, RunControl control, std::function<void(Outcome)> done);

    // From any thread: the same, awaited. Throws ProcessLaunchError.
    QCoro::Task<Result> run(Command command, RunControl control = {});

    // Ends every live child (SIGTERM, SIGKILL after the grace period) and returns once all
    // are reaped; their runs fail with `cancelled`. Called when the app is about to quit.
    void terminateAll();

    // Ends the live children and stops the launcher thread for good (at application teardown).
    void shutdown();

    int liveChildren() const { return m_live.load(); }

    std::chrono::milliseconds terminationGrace() const { return std::chrono::milliseconds(m_graceMs.load()); }
    void setTerminationGrace(std::chrono::milliseconds grace) { m_graceMs = grace.count(); }

    // The deadline of a run whose control has none (RunControl::defaultTimeLimit).
    std::chrono::milliseconds defaultTimeLimit() const { return std::chrono::milliseconds(m_defaultLimitMs.load()); }
    void setDefaultTimeLimit(std::chrono::milliseconds limit) { m_defaultLimitMs = limit.count(); }

private:
    friend class ChildRun;
    ProcessLauncher();
    ~ProcessLauncher() = delete;

    void terminateAllHere();

    QSet<ChildRun *> m_children;    // touched on the launcher thread only
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;   // lives on the launcher thread
    std::atomic<bool> m_shutDown{false};
    std::atomic<int> m_live{0};
    std::atomic<qint64> m_graceMs{2000};
    std::atomic<qint64> m_defaultLimitMs{std::chrono::milliseconds(RunControl::defaultTimeLimit).count()};
};

} // namespace quellix
