#pragma once

#include "base/TerminalApp.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quellix {

// Runs one shell command line in a new window of the user's terminal application, inside the
// stored working folder when there is one. Every terminal is started directly from an argument
// list (no shell in between, nothing typed into one): the terminal's own option for running a
// program, the user's login shell with "-ilc" and the command line as one argument, which ends
// by replacing itself with an interactive login shell so that the window stays open.
//
//   System terminal  <x-terminal-emulator | gnome-terminal | konsole | xfce4-terminal | xterm>
//                    <-e | -- | -e | -x | -e> SHELL -ilc INNER
//   Ghostty          ghostty -e SHELL -ilc INNER
//   kitty            kitty SHELL -ilc INNER
//   Alacritty        alacritty -e SHELL -ilc INNER
//   (INNER = script + "; exec \"$SHELL\" -l"; the child's SHELL is set when the app has none)
//
// None of these can be asked for a tab of a running window from its command line, so every
// launch opens a window; the log line shows the effective new-tab flag. A terminal counts as
// launched when it is still running 0.15 s after its start, or has ended by then with status 0
// (a terminal that hands its window to an instance already running). Outcomes are values:
// nothing is thrown and nothing is shown to the user. Log category "terminal". Main thread.
class TerminalLauncher {
public:
    TerminalLauncher() = delete;

    class Result {
    public:
        enum class Kind { launched, notConfigured, failed };

        static Result launched(QString terminalName) { return Result(Kind::launched, std::move(terminalName)); }
        static Result notConfigured() { return Result(Kind::notConfigured, {}); }
        static Result failed() { return Result(Kind::failed, {}); }

        Kind kind() const { return m_kind; }
        // The terminal's display name, for `launched`.
        const QString &terminalName() const { return m_terminalName; }
        bool operator==(const Result &) const = default;

    private:
        Result(Kind kind, QString name) : m_kind(kind), m_terminalName(std::move(name)) {}
        Kind m_kind;
        QString m_terminalName;
    };

    // How one terminal is started.
    struct Invocation {
        QString program;       // absolute path
        QStringList arguments;
        bool operator==(const Invocation &) const = default;
    };

    // Runs `command` in `terminal` (a window; `newTab` is honoured only where a terminal can be
    // asked for a tab). Never `notConfigured`; it does not look at the stored terminal.
    static QCoro::Task<Result> launch(QString command, TerminalApp terminal, bool newTab);
    // Runs `command` with the stored terminal and open target: `notConfigured` when no
    // terminal or no working folder is stored (an empty folder counts as stored).
    static QCoro::Task<Result> launch(QString command);

    // "cd '<folder>' && <command>" when a non-empty folder is stored, else the command.
    static QString buildScript(const QString &command, const std::optional<QString> &directory);
    // The login shell: $SHELL, else the account database's shell, else /bin/sh.
    static QString loginShell();
    // The program and arguments that run `script` in `terminal` through `shell`; none when the
    // terminal is not installed.
    static std::optional<Invocation> invocation(TerminalApp terminal, const QString &script, const QString &shell);

    // Tests only: how long a started terminal is watched before it counts as launched (the
    // wait ends earlier when it exits).
    static void setStartGraceForTesting(std::chrono::milliseconds grace);
    static constexpr std::chrono::milliseconds kStartGrace{150};
};

} // namespace quellix
