/*
 * Turns a command line into a started terminal window. The launch() that takes only a command
 * checks the stored preferences and passes on to the full one, which builds the script, finds the
 * shell, asks invocation() for the program and its arguments, and waits for runDetachedProcess()
 * to tell whether the start held. The shell found serves both as an argument and as the fallback
 * for the child's SHELL. Problems are logged and come back as a Result.
 */
#include "integrations/TerminalLauncher.h"

#include "base/LoggerFactory.h"
#include "base/TerminalPreference.h"
#include "integrations/DetachedProcess.h"
#include "integrations/ShellEscape.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

namespace quellix {

namespace {

// Shared by the whole process: a value set by a test stays in force for later launches until it is
// set again.
std::chrono::milliseconds startGrace = TerminalLauncher::kStartGrace;

const OLogger &terminalLog()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("terminal"));
    return logger;
}

// The option with which each desktop terminal runs a program given as the rest of its
// arguments.
QString executeOption(const QString &program)
{
    // Only the file name decides, so the folder does not matter, and a link is judged by its own
    // name rather than by its target's.
    const QString name = QFileInfo(program).fileName();
    if (name == QLatin1String("gnome-terminal"))
        return QStringLiteral("--");
    if (name == QLatin1String("xfce4-terminal"))
        return QStringLiteral("-x");
    return QStringLiteral("-e"); // x-terminal-emulator, konsole, xterm
}

// Formats the arguments for the log line only, such as ["-e", "/bin/sh"]; the process itself is
// given the list.
QString formatArguments(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(QLatin1Char('"') + argument + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The app's environment, with SHELL set to the login shell when the app has none, so that the
// command's closing `exec "$SHELL" -l` finds a shell.
QStringList childEnvironment(const QString &shell)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An unset and an empty SHELL look the same here, and both are replaced.
    if (environment.value(QStringLiteral("SHELL")).isEmpty())
        environment.insert(QStringLiteral("SHELL"), shell);
    return environment.toStringList();
}

// Starts the program and reduces the outcome of the grace period to a bool: still running is true,
// a failed start is false, and an early exit depends on its status.
QCoro::Task<bool> runDetachedProcess(QString executable, QStringList arguments, QString shell)
{
    terminalLog().info(QStringLiteral("spawn-detached: ") + executable + QStringLiteral(" argv=") + formatArguments(arguments));
    QCoro::Task<DetachedProcess::Start> starting =
        DetachedProcess::start(executable, arguments, childEnvironment(shell), startGrace, TimerSource::system());
    const DetachedProcess::Start start = co_await std::move(starting);
    switch (start.kind) {
    case DetachedProcess::Start::Kind::failedToStart:
        terminalLog().error(QStringLiteral("Failed to spawn ") + executable + QStringLiteral(": ") + start.error);
        co_return false;
    case DetachedProcess::Start::Kind::running:
        terminalLog().info(executable + QStringLiteral(" launched pid=") + QString::number(start.pid));
        co_return true;
    case DetachedProcess::Start::Kind::exited:
        terminalLog().error(executable + QStringLiteral(" exited immediately status=") + QString::number(start.exitStatus));
        co_return start.exitStatus == 0;
    }
    co_return false;
}

} // namespace

void TerminalLauncher::setStartGraceForTesting(std::chrono::milliseconds grace)
{
    startGrace = grace;
}

QString TerminalLauncher::buildScript(const QString &command, const std::optional<QString> &directory)
{
    // The folder is quoted, but the command is shell code and goes in as it is. Folder /tmp/my
    // logs with command ls gives cd '/tmp/my logs' && ls, where && skips ls if the folder cannot
    // be entered.
    if (directory && !directory->isEmpty())
        return QStringLiteral("cd ") + ShellEscape::singleQuote(*directory) + QStringLiteral(" && ") + command;
    return command;
}

QString TerminalLauncher::loginShell()
{
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The entry lives in storage that a later lookup may overwrite, so the shell is copied out at
    // once. A missing entry or an empty shell field falls through to /bin/sh.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

std::optional<TerminalLauncher::Invocation> TerminalLauncher::invocation(TerminalApp terminal, const QString &script,
                                                                         const QString &shell)
{
    const std::optional<QString> program = terminal.appURL();
    if (!program)
        return std::nullopt;
    // The semicolon opens the closing shell even when the script ends with an error status; &&
    // would let the window close then. $SHELL is expanded by the shell in the window, from the
    // child's environment.
    const QString inner = script + QStringLiteral("; exec \"$SHELL\" -l");
    // The whole script is one list element, so it needs no further quoting on its way to the
    // shell.
    const QStringList shellRun{shell, QStringLiteral("-ilc"), inner};
    switch (terminal.value()) {
    case TerminalApp::terminal: return Invocation{*program, QStringList{executeOption(*program)} + shellRun};
    case TerminalApp::ghostty:
    case TerminalApp::alacritty: return Invocation{*program, QStringList{QStringLiteral("-e")} + shellRun};
    case TerminalApp::kitty: return Invocation{*program, shellRun};
    // Gives no invocation even if a program was found, so such a launch ends as failed.
    case TerminalApp::iterm2: return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<TerminalLauncher::Result> TerminalLauncher::launch(QString command, TerminalApp terminal, bool newTab)
{
    // The folder is read before the first suspension, so a change made while the terminal starts
    // does not affect this launch.
    const QString script = buildScript(command, TerminalPreference::workingDirectory());
    // No terminal started here takes a request for a tab on its command line: always a window.
    const bool effectiveNewTab = false;
    Q_UNUSED(newTab);
    const QString name = terminal.displayName();
    terminalLog().info(QStringLiteral("Launching ") + name + QStringLiteral(" (mode=cliArgs, newTab=")
               + (effectiveNewTab ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(") with script: ")
               + script);

    const QString shell = loginShell();
    bool started = false;
    if (const auto how = invocation(terminal, script, shell)) {
        QCoro::Task<bool> running = runDetachedProcess(how->program, how->arguments, shell);
        started = co_await std::move(running);
    } else {
        terminalLog().error(name + QStringLiteral(" is not installed or has no executable"));
    }
    if (started) {
        terminalLog().info(QStringLiteral("Launched ") + name);
        co_return Result::launched(name);
    }
    terminalLog().error(QStringLiteral("Failed to launch ") + name);
    co_return Result::failed();
}

QCoro::Task<TerminalLauncher::Result> TerminalLauncher::launch(QString command)
{
    // Only a missing value stops the launch; an empty folder passes, and buildScript() then leaves
    // out the cd.
    if (!TerminalPreference::preferredTerminalBundleID() || !TerminalPreference::workingDirectory())
        co_return Result::notConfigured();
    const bool newTab = TerminalPreference::openTarget() == TerminalPreference::OpenTarget::tab;
    QCoro::Task<Result> launching = launch(std::move(command), TerminalPreference::preferred(), newTab);
    const Result result = co_await std::move(launching);
    co_return result;
}

} // namespace quellix
