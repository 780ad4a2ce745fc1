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
#include <cstdint>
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
//
// However the app ends, the processes of its live runs end with it: a guardian process
// (quellix-desktop-guardian, beside the tool) is started with the first run and holds one end
// of a socket pair and a run table in shared memory; every child becomes the subreaper of what
// it starts and enters itself in the table before it execs, the launcher clears its entry when
// the run is over (the guardian is told nothing and never woken), and when the app's end of
// the socket closes (the app died, even by SIGKILL) the guardian ends every process of every
// run still listed, setsid() or not.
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

    // At quit (aboutToQuit): with a guardian, every live run is handed to it, which ends their
    // processes (SIGTERM, SIGKILL after the grace period) on its own while the app goes on
    // quitting without waiting; without one, terminateAll(). Their runs fail with `cancelled`
    // and no run starts afterwards.
    void endAtQuit();

    // Ends the live children and stops the launcher thread for good (at application teardown).
    void shutdown();

    int liveChildren() const { return m_live.load(); }

    std::chrono::milliseconds terminationGrace() const { return std::chrono::milliseconds(m_graceMs.load()); }
    void setTerminationGrace(std::chrono::milliseconds grace) { m_graceMs = grace.count(); }

    // The deadline of a run whose control has none (RunControl::defaultTimeLimit).
    std::chrono::milliseconds defaultTimeLimit() const { return std::chrono::milliseconds(m_defaultLimitMs.load()); }
    void setDefaultTimeLimit(std::chrono::milliseconds limit) { m_defaultLimitMs = limit.count(); }

    // The guardian's executable: by default <dir of the running executable>/../lib/quellix-desktop/
    // quellix-desktop-guardian. Set before the first run (tests point it at the build tree's).
    static void setGuardianProgram(const QString &path);
    static QString guardianProgram();
    // The guardian's process id, 0 while none runs (for tests).
    qint64 guardianProcessId() const { return m_guardianPid.load(); }

private:
    friend class ChildRun;
    ProcessLauncher();
    ~ProcessLauncher() = delete;

    void terminateAllHere();
    // On the launcher thread: a slot of the guardian's run table for a run about to start (the
    // guardian started first when none runs), or none; and its release once the run is over.
    std::atomic<std::int32_t> *takeRunSlot(int *index);
    void releaseRunSlot(int index);
    void stopGuardian();

    QSet<ChildRun *> m_children;    // touched on the launcher thread only
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;   // lives on the launcher thread
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_quitting{false};
    std::atomic<int> m_live{0};
    std::atomic<qint64> m_graceMs{2000};
    std::atomic<qint64> m_defaultLimitMs{std::chrono::milliseconds(RunControl::defaultTimeLimit).count()};
    // The guardian, on the launcher thread.
    class Guardian;
    Guardian *m_guardian = nullptr;
    std::atomic<qint64> m_guardianPid{0};
};

} // namespace quellix
