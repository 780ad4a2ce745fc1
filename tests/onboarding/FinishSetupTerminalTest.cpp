// The completion step through the app's terminal launcher, against fake terminals on PATH: the
// agent's command line reaches the terminal as its login shell's command, in the stored folder;
// a terminal that does not start leaves the prompt on the clipboard.

#include "base/TerminalPreference.h"
#include "integrations/IntegrationsTestSupport.h"
#include "onboarding/CompletionStepView.h"
#include "onboarding/FinishSetupTerminal.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Runs the terminal launcher and the completion step against a fake `kitty`, a shell script that
// writes its arguments to a file and ends with a chosen status. PATH holds nothing but the
// temporary terminals folder, so installing or removing the script decides what the launcher
// finds. The test compares the recorded arguments when the start succeeds and the clipboard when
// it does not. The launcher's processes run in real time, while the completion step gets a manual
// timer source.
class FinishSetupTerminalTest : public test::IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(terminals());
        QDir().mkpath(folder());
        TerminalPreference::setWorkingDirectory(folder());
    }
    void TearDown() override
    {
        // Tool runs are settled before the base class takes down what they use.
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    QString terminals() const { return m_dir.path() + QStringLiteral("/terminals"); }
    // The space and the single quotes make the folder a test of the shell quoting in the command
    // line.
    QString folder() const { return m_dir.path() + QStringLiteral("/work 'dir'"); }
    QString record() const { return m_dir.path() + QStringLiteral("/kitty-args"); }
    // kitty on PATH: writes its arguments, one a line, and ends with `status`.
    void installKitty(int status)
    {
        // The shell is named by its full path because PATH holds only the terminals folder. The
        // doubled backslash leaves \n for the script's printf, and the single > replaces the
        // record of an earlier run.
        test::writeTestFile(terminals() + QStringLiteral("/kitty"),
                            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(record()) + "\"\nexit "
                                + QByteArray::number(status) + "\n",
                            true);
    }
    // A record that does not exist yet gives an empty list, so callers can poll this. Empty lines
    // are dropped, including the one after the last newline.
    QStringList recordedArguments() const
    {
        QFile file(record());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // Declared before `m_path`, whose initial value is built from this folder's path.
    QTemporaryDir m_dir;
    test::ScopedEnvironmentVariable m_path{"PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/terminals"))};
    test::ScopedEnvironmentVariable m_shell{"SHELL", QByteArrayLiteral("/bin/sh")};
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
};

TEST_F(FinishSetupTerminalTest, TheAgentsCommandReachesTheTerminalOrThePromptIsCopied)
{
    const struct {
        const char *name;
        std::optional<int> kittyStatus;  // none: no kitty on PATH
        bool launched;
    } cases[] = {
        {"kitty starts", 0, true},
        {"kitty ends at once with status 3", 3, false},
        {"kitty is not installed", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record());
        // Removes what the previous case installed, so that the last case really has no kitty.
        QFile::remove(terminals() + QStringLiteral("/kitty"));
        if (c.kittyStatus)
            installKitty(*c.kittyStatus);
        QGuiApplication::clipboard()->clear();

        // First the launcher on its own, with a command that does nothing, to check the answer the
        // step will act on.
        const auto direct = test::awaitTask(FinishSetupTerminal::terminalLauncher()(QStringLiteral("true"), TerminalApp::kitty), 2min);
        ASSERT_TRUE(direct.ok());
        EXPECT_EQ(direct.value, c.launched);

        CompletionStepView::Options options;
        options.timers = timers;
        options.launch = FinishSetupTerminal::terminalLauncher();
        options.installedTerminals = [] { return QList<TerminalApp>{TerminalApp::kitty}; };
        options.rolloutGate = [] { return false; };
        CompletionStepView step(IntegrationChoice::claudeCode, [] {}, options);
        step.show();
        // The direct launch above wrote a record too; without this the wait below could end on
        // that one instead of the step's.
        QFile::remove(record());
        step.finishSetup(TerminalApp::kitty);
        if (c.launched) {
            // One line each for the shell, its options and the command; fewer means the script has
            // not finished writing.
            ASSERT_TRUE(test::waitUntil([&] { return recordedArguments().size() == 3; }, 2min));
            const QStringList arguments = recordedArguments();
            EXPECT_EQ(arguments[0], QStringLiteral("/bin/sh"));
            EXPECT_EQ(arguments[1], QStringLiteral("-ilc"));
            // Inside single quotes a quote is written as '\'' (close, escaped quote, reopen), so
            // work 'dir' becomes work '\''dir'\'' before the closing quote.
            EXPECT_TRUE(arguments[2].startsWith(QStringLiteral("cd '") + m_dir.path()
                                                + QStringLiteral("/work '\\''dir'\\''' && unset CLAUDECODE && claude '/quellix setup'")))
                << arguments[2].toStdString();
            // The condition is never true, so this just lets 300 ms pass, giving a mistaken copy
            // time to happen before the check.
            test::waitUntil([] { return false; }, 300ms);
            EXPECT_FALSE(step.isCopied());
        } else {
            EXPECT_TRUE(test::waitUntil([&] { return step.isCopied(); }, 2min));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/quellix setup"));
        }
    }
    // Without a launcher from its host, the step starts nothing and copies the prompt.
    const auto none = test::awaitTask(FinishSetupTerminal::none()(QStringLiteral("true"), TerminalApp::kitty));
    ASSERT_TRUE(none.ok());
    // A missing value is read as true, so only an explicit false passes.
    EXPECT_FALSE(none.value.value_or(true));
}

} // namespace
} // namespace quellix
