/*
 * Supplies the two launchers a completion step can be given: one opens a terminal window, the
 * other just reports failure.
 */
#include "onboarding/FinishSetupTerminal.h"

#include "integrations/TerminalLauncher.h"

namespace quellix {

namespace {

QCoro::Task<bool> notLaunched(QString, TerminalApp)
{
    co_return false;
}

QCoro::Task<bool> launchInWindow(QString commandLine, TerminalApp terminal)
{
    QCoro::Task<TerminalLauncher::Result> launching = TerminalLauncher::launch(std::move(commandLine), terminal, false);
    const TerminalLauncher::Result result = co_await std::move(launching);
    // Every other kind of result counts as not started, which makes the step copy the prompt.
    co_return result.kind() == TerminalLauncher::Result::Kind::launched;
}

} // namespace

FinishSetupLaunch FinishSetupTerminal::terminalLauncher()
{
    return launchInWindow;
}

FinishSetupLaunch FinishSetupTerminal::none()
{
    return notLaunched;
}

} // namespace quellix
