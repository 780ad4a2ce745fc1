#pragma once

// Drives the tool stand-in (tools/quellix-standin, see its README.md) from tests.
//
//     test::StandinScenario scenario;                       // temp folder, exported to children
//     scenario.set("identity-self-json", {.stdoutBytes = R"({"identity":{...}})"});
//     scenario.set("app-state-json", {.stderrBytes = "RATE_LIMITED retry_after=5", .exitStatus = 1});
//     auto client = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
//     ...
//     QList<test::StandinCall> calls = scenario.calls("app-state-json");
//
// A subcommand without a behaviour here gets the stand-in's built-in answer (or, when it has
// none, fails with status 2 and "unknown command" on standard error).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace quellix::test {

// What the stand-in does for one subcommand; fields map one to one onto the scenario file.
struct StandinBehaviour {
    QByteArray stdoutBytes;               // printed as is (any bytes, UTF-8 or not)
    QByteArray stderrBytes;
    qint64 stdoutFillBytes = 0;           // then this many bytes of 'x'
    qint64 stderrFillBytes = 0;
    int exitStatus = 0;
    std::optional<QString> signal;        // "KILL", "TERM", "SEGV", ...: ends by it instead of exiting
    std::chrono::milliseconds delay{0};   // sleep before printing
    bool hang = false;                    // after printing, wait until killed
    bool ignoreTerm = false;              // only SIGKILL ends it
    bool grandchild = false;              // first starts a child of its own holding both outputs, waiting for a signal
    bool grandchildIgnoresTerm = false;   // that child ignores SIGTERM
    bool grandchildDetached = false;      // that child is detached: its parent exits, its outputs are closed
    bool grandchildNewSession = false;    // that child calls setsid(): a session and group of its own

    QJsonObject toJson() const;
};

// One invocation, as the stand-in recorded it.
struct StandinCall {
    qint64 pid = 0;
    QString program;                      // argv[0]
    QStringList args;                     // subcommand first, then its arguments
    std::optional<QString> home;          // "HOME"
    std::optional<QString> uiMode;        // "QUELLIX_UI_MODE"
    QString stdinKind;                    // "null", "closed", "pipe", "tty", "file", "other"
    QString cwd;
    QMap<QString, QString> environment;   // the whole environment
    qint64 grandchildPid = 0;             // the child started for StandinBehaviour::grandchild
};

class StandinScenario {
public:
    // Makes a scenario folder and sets QUELLIX_STANDIN_SCENARIO for this process (and so
    // for the children it starts) until destruction.
    StandinScenario();
    ~StandinScenario();
    StandinScenario(const StandinScenario &) = delete;
    StandinScenario &operator=(const StandinScenario &) = delete;

    // The stand-in executable of this build tree (lib/quellix-desktop/quellix).
    static QString executable();

    QString path() const { return m_dir.path(); }
    QString logPath() const { return m_dir.path() + QStringLiteral("/calls.jsonl"); }

    // Scripts `subcommand`; replaces what was set before.
    void set(const QString &subcommand, const StandinBehaviour &behaviour) const;
    // Back to the built-in answer.
    void clear(const QString &subcommand) const;

    // Every invocation so far, oldest first (optionally only those of `subcommand`).
    QList<StandinCall> calls() const;
    QList<StandinCall> calls(const QString &subcommand) const;

    // Runs the event loop until at least `count` invocations are logged.
    bool waitForCalls(int count, std::chrono::milliseconds limit = std::chrono::minutes(2)) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// True while a process with this id exists and has not ended (a zombie waiting to be reaped
// counts as ended).
bool processExists(qint64 pid);

} // namespace quellix::test
