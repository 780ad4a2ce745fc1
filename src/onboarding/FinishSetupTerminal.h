#pragma once

#include "base/TerminalApp.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace quellix {

// How the completion step hands the agent's setup to a terminal: the command line run in a new
// window of the chosen terminal (inside the stored working folder when one is stored). True
// when the terminal was started; on false the step copies the prompt instead.
using FinishSetupLaunch = std::function<QCoro::Task<bool>(QString commandLine, TerminalApp terminal)>;

namespace FinishSetupTerminal {
// The launcher the app uses (until one is wired, a launch that reports failure, so the prompt
// is copied).
FinishSetupLaunch launcher();
void setLauncher(FinishSetupLaunch launch);
// One shell word holding `text` unchanged: single quotes, each inner quote written as '\''.
QString singleQuote(const QString &text);
} // namespace FinishSetupTerminal

} // namespace quellix
