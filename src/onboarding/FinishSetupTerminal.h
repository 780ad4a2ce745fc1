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
// The app's terminal launcher, always asked for a window (never a tab, whatever the stored
// open target says).
FinishSetupLaunch terminalLauncher();
// No terminal: every launch reports failure, so the prompt is copied. What a completion step
// gets when its host gives it no launcher.
FinishSetupLaunch none();
} // namespace FinishSetupTerminal

} // namespace quellix
