#pragma once

#include <chrono>

namespace quellix {

// SIGTERM and SIGINT (a session logging out, Ctrl-C) end the app on time: every event loop
// ends at once, the main one and any nested one (a dialog's, a folder chooser's), whatever
// windows are open, so the quit steps run (aboutToQuit: the tool runs are handed to the
// process guardian, which ends them); whatever is still running `deadline` after the signal
// ends the process there and then (the guardian ends the runs all the same). Main thread, once,
// after the application object exists.
namespace QuitOnSignals {

inline constexpr std::chrono::milliseconds defaultDeadline{1500};

void install(std::chrono::milliseconds deadline = defaultDeadline);

} // namespace QuitOnSignals

} // namespace quellix
