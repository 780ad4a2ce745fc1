#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace quellix::standin {

// What one invocation does: the bytes it prints, how long it waits, how it ends.
// Read from a scenario file (see README.md) or made by a built-in handler.
struct Behaviour {
    QByteArray standardOutput;
    QByteArray standardError;
    qint64 stdoutFillBytes = 0;     // extra bytes of 'x' after standardOutput
    qint64 stderrFillBytes = 0;     // extra bytes of 'x' after standardError
    qint64 delayMs = 0;             // sleep before writing anything
    bool hang = false;              // after writing, wait until killed
    bool ignoreTerm = false;        // SIGTERM is ignored (only SIGKILL ends it)
    int exitStatus = 0;
    std::optional<int> signal;      // end by this signal instead of exiting
    bool grandchild = false;        // start a child of its own that holds both outputs and waits
    bool grandchildIgnoresTerm = false;
    bool grandchildDetached = false; // the child is detached instead: parent gone, outputs closed
    bool grandchildNewSession = false; // the child calls setsid(): a session and group of its own
    std::function<void()> afterOutput; // run once both outputs are written, before the exit

    static Behaviour printing(QByteArray text) { Behaviour b; b.standardOutput = std::move(text); return b; }
    static Behaviour failing(int status, QByteArray error)
    {
        Behaviour b;
        b.exitStatus = status;
        b.standardError = std::move(error);
        return b;
    }

    // Reads the scenario file's object; throws std::runtime_error on a field it cannot use.
    static Behaviour fromJson(const QJsonObject &object);
};

// Starts the grandchild the behaviour asks for (a forked copy that keeps the inherited
// standard output and error open and waits until a signal ends it, as a wrapped program
// would; or, detached, one left by a child that has exited, with the null device for its
// outputs, ignoring SIGHUP, as a program sent to the background would); returns its
// pid, or 0 when the behaviour has none.
qint64 startGrandchild(const Behaviour &behaviour);

// Carries the behaviour out; returns only when the behaviour is an ordinary exit,
// with the status to exit with.
int perform(const Behaviour &behaviour);

} // namespace quellix::standin
