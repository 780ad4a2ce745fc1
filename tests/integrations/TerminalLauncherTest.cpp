// The launcher against fake terminals on PATH: each records the argument list it was started
// with and then does what the real terminal does with it (runs the program after its execute
// option), so the agent command really runs, in a login shell, in the stored folder.

#include "base/Settings.h"
#include "base/TerminalPreference.h"
#include "integrations/ShellEscape.h"
#include "integrations/TerminalLauncher.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using Kind = TerminalLauncher::Result::Kind;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    writeTestFile(path, body, true);
}

// The scripts end each argument with a NUL, so the split leaves one empty part after the last one.
// Only that part is dropped, which keeps an argument that is itself empty: "a", NUL, NUL gives "a"
// and "". Empty input gives an empty list.
QStringList splitNul(const QByteArray &bytes)
{
    QStringList parts = QString::fromUtf8(bytes).split(QChar(0));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// The record a fake program writes, once it has ended it with "--end".
QByteArray readWhenWritten(const QString &path)
{
    // The shell creates the file before the script has written everything, so the file is read
    // again from the start on each poll until the end marker is there.
    QByteArray bytes;
    waitUntil([&] {
        QFile file(path);
        bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return bytes.endsWith(QByteArrayLiteral("\n--end\n"));
    }, 2min);
    // The marker is 7 bytes long, counting both newlines. If the wait runs out the result is
    // empty, and splitNul turns that into an empty list, which the tests' isEmpty assertions
    // catch.
    return bytes.endsWith(QByteArrayLiteral("\n--end\n")) ? bytes.left(bytes.size() - 7) : QByteArray();
}

// The fixture builds a private world for the launcher: PATH holds only the fake terminals, HOME
// holds a profile, and the fakes report back through files under FAKE_RECORDS. Settings go to a
// temporary home and log lines are captured for the tests.
class TerminalLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variables already point into this directory when SetUp runs, since
        // members are built first. The folders they name are created only here.
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(terminals());
        QDir().mkpath(agents());
        QDir().mkpath(records());
        QDir().mkpath(home());
        QDir().mkpath(folder());
        // The login shell's profile puts the agents' folder on PATH, as a user's profile does.
        writeScript(home() + "/.profile", "PATH=\"" + QFile::encodeName(agents()) + ":$PATH\"\nexport PATH\n");
        // The agent's folder is not on the test's own PATH, so the agent is found only if the
        // shell that runs it has read the profile. It prints its working directory with a newline
        // and then the arguments, each ended by NUL, so the directory and the first argument
        // arrive as one part after splitNul.
        writeScript(agents() + "/quellix-fake-agent",
                    "#!/bin/sh\n{ pwd; printf '%s\\0' \"$@\"; printf '\\n--end\\n'; } > \"$FAKE_RECORDS/agent\"\n");
        // With a long grace, a fake that exits with an error on a slow machine is still seen doing
        // so before it counts as launched.
        TerminalLauncher::setStartGraceForTesting(30s);
    }
    // The grace is set through a static call and outlives the fixture, so the default is put back
    // for whatever runs next in the process.
    void TearDown() override { TerminalLauncher::setStartGraceForTesting(TerminalLauncher::kStartGrace); }

    QString terminals() const { return m_dir.path() + "/terminals"; }
    QString agents() const { return m_dir.path() + "/agents"; }
    QString records() const { return m_dir.path() + "/records"; }
    QString home() const { return m_dir.path() + "/home"; }
    // The space, the single quotes and the non-ASCII letter make a launch fail if the folder is
    // not quoted and encoded properly on its way through the shell.
    QString folder() const { return m_dir.path() + QStringLiteral("/work dir 'q' ü"); }

    // A terminal on PATH that records its arguments and $SHELL, drops its execute option and
    // runs the rest; `tail` replaces that run when given.
    void installTerminal(const QString &program, const QString &executeOption, const QByteArray &tail = {})
    {
        // The shell is recorded before the arguments, so once the terminal record shows its end
        // marker the shell record is complete too. Both are written before the tail or the run.
        QByteArray body = "#!/bin/sh\nprintf '%s' \"$SHELL\" > \"$FAKE_RECORDS/shell\"\n"
                          "{ printf '%s\\0' \"$@\"; printf '\\n--end\\n'; } > \"$FAKE_RECORDS/terminal\"\n";
        if (!tail.isEmpty()) {
            body += tail;
        } else {
            // After the shift the remaining arguments are the shell and its options, which exec
            // runs as they are. If the first argument is not the expected option nothing is
            // dropped, and exec then tries to run that argument as a program.
            if (!executeOption.isEmpty())
                body += "if [ \"$1\" = \"" + executeOption.toUtf8() + "\" ]; then shift; fi\n";
            body += "exec \"$@\"\n";
        }
        writeScript(terminals() + '/' + program, body);
    }

    // The arguments are quoted for a shell here, as the launcher takes a command line and not a
    // list. The second one holds both kinds of quotes, and the agent must receive it as it's
    // "quoted" with nothing added or lost.
    QString agentCommand() const
    {
        return QStringLiteral("quellix-fake-agent ") + ShellEscape::singleQuote(QStringLiteral("first arg"))
               + QLatin1Char(' ') + ShellEscape::singleQuote(QStringLiteral("it's \"quoted\""));
    }

    // A launch that fails still has to complete as an ok outcome carrying a failed Result, so the
    // tests for failures use this helper too. The fallback value only gives the caller something
    // to compare when the expectation above it has already failed. The wait is longer than the 30
    // second grace.
    TerminalLauncher::Result launch(TerminalApp terminal, bool newTab)
    {
        auto outcome = awaitTask(TerminalLauncher::launch(agentCommand(), terminal, newTab), 2min);
        EXPECT_TRUE(outcome.ok());
        return outcome.value.value_or(TerminalLauncher::Result::failed());
    }

    // Passes only the command, which leaves the terminal and the folder to the stored preferences.
    TerminalLauncher::Result launchStored()
    {
        auto outcome = awaitTask(TerminalLauncher::launch(agentCommand()), 2min);
        EXPECT_TRUE(outcome.ok());
        return outcome.value.value_or(TerminalLauncher::Result::failed());
    }

    // Must stay the first member: the variables below take their values from its path while they
    // are built, in declaration order. Their folder names have to match the methods above.
    QTemporaryDir m_dir;
    ScopedTempHome m_prefs;
    ScopedEnvironmentVariable m_path{"PATH", QFile::encodeName(m_dir.path() + "/terminals")};
    ScopedEnvironmentVariable m_home{"HOME", QFile::encodeName(m_dir.path() + "/home")};
    // A fixed shell keeps the expected argument lists the same whatever shell the person running
    // the tests uses.
    ScopedEnvironmentVariable m_shell{"SHELL", QByteArrayLiteral("/bin/sh")};
    ScopedEnvironmentVariable m_records{"FAKE_RECORDS", QFile::encodeName(m_dir.path() + "/records")};
    LogCapture m_log;
};

} // namespace

TEST_F(TerminalLauncherTest, EachTerminalStartsTheAgentInTheFolderFromAnArgumentList)
{
    // The system terminal has five rows, each with just one program installed, so the launcher has
    // to find whichever is there and use the option that belongs to it.
    const struct {
        TerminalApp terminal;
        const char *program;
        const char *option; // the execute option before the shell; empty for none
        const char *name;
    } cases[] = {
        {TerminalApp::terminal, "x-terminal-emulator", "-e", "System terminal"},
        {TerminalApp::terminal, "gnome-terminal", "--", "System terminal"},
        {TerminalApp::terminal, "konsole", "-e", "System terminal"},
        {TerminalApp::terminal, "xfce4-terminal", "-x", "System terminal"},
        {TerminalApp::terminal, "xterm", "-e", "System terminal"},
        {TerminalApp::ghostty, "ghostty", "-e", "Ghostty"},
        {TerminalApp::kitty, "kitty", "", "kitty"},
        {TerminalApp::alacritty, "alacritty", "-e", "Alacritty"},
    };
    TerminalPreference::setWorkingDirectory(folder());
    // The log line carries this script as it stands, while the argument given to the shell has a
    // closing exec of "$SHELL" added.
    const QString script = "cd " + ShellEscape::singleQuote(folder()) + " && " + agentCommand();
    for (const auto &c : cases) {
        for (const bool newTab : {false, true}) {
            SCOPED_TRACE(std::string(c.program) + (newTab ? " (tab asked)" : ""));
            // A program left from an earlier row could be picked for the system terminal, and an
            // old record already has its end marker, so it would be read as this run's.
            QDir(terminals()).removeRecursively();
            QDir(records()).removeRecursively();
            QDir().mkpath(terminals());
            QDir().mkpath(records());
            installTerminal(QString::fromLatin1(c.program), QString::fromLatin1(c.option));

            const TerminalLauncher::Result result = launch(c.terminal, newTab);
            EXPECT_EQ(result, TerminalLauncher::Result::launched(QString::fromUtf8(c.name)));

            QStringList expectedArguments;
            if (*c.option)
                expectedArguments << QString::fromLatin1(c.option);
            // For gnome-terminal the whole list is --, /bin/sh, -ilc and the script as one single
            // argument. The -l makes the shell read the profile, and the closing exec leaves a
            // login shell in the window once the agent has ended.
            expectedArguments << "/bin/sh" << "-ilc" << script + "; exec \"$SHELL\" -l";
            EXPECT_EQ(splitNul(readWhenWritten(records() + "/terminal")), expectedArguments);
            const QStringList agent = splitNul(readWhenWritten(records() + "/agent"));
            ASSERT_FALSE(agent.isEmpty());
            // The directory and the first argument share the first part, joined by the newline
            // that pwd prints.
            EXPECT_EQ(agent.first(), folder() + "\nfirst arg");
            EXPECT_EQ(agent.mid(1), QStringList{"it's \"quoted\""});
            EXPECT_TRUE(m_log.contains("terminal", QtInfoMsg,
                                       "Launching " + QString::fromUtf8(c.name)
                                           + " (mode=cliArgs, newTab=false) with script: " + script));
        }
    }
}

TEST_F(TerminalLauncherTest, TheLoginShellComesFromTheEnvironmentThenTheAccount)
{
    // This terminal takes no execute option, so the first argument it records is the shell itself.
    installTerminal("kitty", "");
    {
        // Removes SHELL for this block only. The fixture's value is back when the block ends,
        // which the last expectation relies on.
        ScopedEnvironmentVariable noShell("SHELL", std::nullopt);
        const QString accountShell = TerminalLauncher::loginShell();
        EXPECT_FALSE(accountShell.isEmpty());
        EXPECT_EQ(launch(TerminalApp::kitty, false).kind(), Kind::launched);
        const QStringList arguments = splitNul(readWhenWritten(records() + "/terminal"));
        ASSERT_FALSE(arguments.isEmpty());
        EXPECT_EQ(arguments.first(), accountShell);
        // The command's closing `exec "$SHELL" -l` finds the same shell.
        QFile shell(records() + "/shell");
        // Needs no wait of its own, because the terminal record read above is written after this
        // file.
        ASSERT_TRUE(shell.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLocal8Bit(shell.readAll()), accountShell);
    }
    EXPECT_EQ(TerminalLauncher::loginShell(), "/bin/sh");
}

TEST_F(TerminalLauncherTest, FailuresAreResultsWithTheirLogLines)
{
    // The four causes give the same failed Result and differ only in the log. The last program
    // exists but names an interpreter that does not, so the system refuses to start it, whereas
    // the one before starts and then exits with 3.
    const struct {
        const char *name;
        TerminalApp terminal;
        const char *program;   // installed on PATH; none: nothing is
        QByteArray body;       // the program's whole text
        const char *errorLine; // one error line besides "Failed to launch <name>"
    } cases[] = {
        {"not installed", TerminalApp::kitty, nullptr, {}, "kitty is not installed or has no executable"},
        {"never installed here", TerminalApp::iterm2, nullptr, {}, "iTerm2 is not installed or has no executable"},
        {"ends at once with status 3", TerminalApp::alacritty, "alacritty", "#!/bin/sh\nexit 3\n", nullptr},
        {"cannot be started", TerminalApp::ghostty, "ghostty", "#!/nonexistent/interpreter\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(terminals()).removeRecursively();
        QDir().mkpath(terminals());
        if (c.program)
            writeScript(terminals() + '/' + c.program, c.body);
        const QString name = TerminalApp(c.terminal).displayName();
        EXPECT_EQ(launch(c.terminal, false), TerminalLauncher::Result::failed());
        EXPECT_TRUE(m_log.contains("terminal", QtCriticalMsg, "Failed to launch " + name));
        if (c.errorLine) {
            EXPECT_TRUE(m_log.contains("terminal", QtCriticalMsg, QString::fromUtf8(c.errorLine)));
        }
    }
    // These two lines hold text that depends on the machine, such as the temporary path, so only
    // their fixed end or start is matched.
    bool exitedLine = false;
    bool spawnLine = false;
    for (const QString &line : m_log.messages("terminal")) {
        exitedLine = exitedLine || line.endsWith("/alacritty exited immediately status=3");
        spawnLine = spawnLine || line.startsWith("Failed to spawn ");
    }
    EXPECT_TRUE(exitedLine);
    EXPECT_TRUE(spawnLine);
}

TEST_F(TerminalLauncherTest, ATerminalStillRunningAfterTheGraceIsLaunchedAndLeftRunning)
{
    // Far shorter than the 30 seconds the fake sleeps, so the grace runs out while it is still
    // running.
    TerminalLauncher::setStartGraceForTesting(300ms);
    // The exec keeps the process id, so the logged pid is that of sleep itself and the signal
    // below ends it directly. The full path is needed because PATH holds nothing but the fakes.
    installTerminal("kitty", "", "exec /bin/sleep 30\n");
    EXPECT_EQ(launch(TerminalApp::kitty, false), TerminalLauncher::Result::launched("kitty"));
    qint64 pid = 0;
    for (const QString &line : m_log.messages("terminal")) {
        // The searched text is 14 characters long, so the number starts at that offset. Anything
        // but a number after it converts to 0, which the assertion below rejects.
        const qsizetype at = line.indexOf(" launched pid=");
        if (at > 0)
            pid = line.mid(at + 14).toLongLong();
    }
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(::kill(pid_t(pid), 0), 0) << "the terminal is still running";
    ::kill(pid_t(pid), SIGTERM);
    // It is reaped once it ends: no zombie stays behind.
    QDeadlineTimer deadline(10s);
    // A process that has ended but is not yet reaped still answers signal 0, so the loop ends
    // early only after the reaping. Events are processed meanwhile to let the application's
    // handlers run.
    while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST_F(TerminalLauncherTest, StoredPreferencesChooseTheTerminalAndTheFolder)
{
    // Alacritty is left out on purpose for the row that stores it: its launch has to fall back to
    // the system terminal, as does the row with an unknown identifier.
    installTerminal("x-terminal-emulator", "-e");
    installTerminal("kitty", "");
    installTerminal("ghostty", "-e");
    const struct {
        const char *name;
        std::optional<QString> bundleID;
        // An absent folder and an empty one are different: without a value the launch is not
        // configured, while an empty string launches the command with no cd in front.
        std::optional<QString> directory;
        std::optional<QString> openTarget;
        std::optional<TerminalLauncher::Result> expected; // none: launched in the named terminal
        const char *terminalName;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, TerminalLauncher::Result::notConfigured(), ""},
        {"no folder", "net.kovidgoyal.kitty", std::nullopt, std::nullopt, TerminalLauncher::Result::notConfigured(), ""},
        {"folder only", std::nullopt, "/tmp", std::nullopt, TerminalLauncher::Result::notConfigured(), ""},
        {"kitty, tab asked", "net.kovidgoyal.kitty", "STORED", "tab", std::nullopt, "kitty"},
        {"Ghostty, tab asked", "com.mitchellh.ghostty", "STORED", "tab", std::nullopt, "Ghostty"},
        {"unknown identifier", "com.example.term", "STORED", std::nullopt, std::nullopt, "System terminal"},
        {"uninstalled Alacritty", "org.alacritty", "STORED", std::nullopt, std::nullopt, "System terminal"},
        {"empty folder", "net.kovidgoyal.kitty", "", std::nullopt, std::nullopt, "kitty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With the records emptied, a missing terminal file shows that this row started nothing.
        QDir(records()).removeRecursively();
        QDir().mkpath(records());
        TerminalPreference::setPreferredTerminalBundleID(c.bundleID);
        // The word STORED in the table is replaced by the fixture's folder; other values,
        // including none, pass through unchanged.
        const std::optional<QString> directory =
            c.directory && *c.directory == "STORED" ? std::optional<QString>(folder()) : c.directory;
        TerminalPreference::setWorkingDirectory(directory);
        // Removed for each row, or the tab choice of one row would carry over into the next.
        Settings::remove("TerminalOpenTarget");
        if (c.openTarget)
            Settings::write("TerminalOpenTarget", *c.openTarget);

        const TerminalLauncher::Result result = launchStored();
        if (c.expected) {
            EXPECT_EQ(result, *c.expected);
            EXPECT_FALSE(QFile::exists(records() + "/terminal")) << "nothing is started";
            continue;
        }
        EXPECT_EQ(result, TerminalLauncher::Result::launched(QString::fromUtf8(c.terminalName)));
        const QStringList agent = splitNul(readWhenWritten(records() + "/agent"));
        ASSERT_FALSE(agent.isEmpty());
        // Without a folder the command runs where the terminal starts: the app's own folder.
        const QString ranIn = agent.first().section('\n', 0, 0);
        // Both sides are resolved first, since the path that pwd prints and the one the test built
        // may differ by a symbolic link.
        EXPECT_EQ(QFileInfo(ranIn).canonicalFilePath(),
                  QFileInfo(directory->isEmpty() ? QDir::currentPath() : folder()).canonicalFilePath());
        const QString script = directory->isEmpty()
                                   ? agentCommand()
                                   : "cd " + ShellEscape::singleQuote(folder()) + " && " + agentCommand();
        EXPECT_TRUE(m_log.contains("terminal", QtInfoMsg,
                                   "Launching " + QString::fromUtf8(c.terminalName)
                                       + " (mode=cliArgs, newTab=false) with script: " + script));
    }
}
