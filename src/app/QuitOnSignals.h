#pragma once

#include <chrono>
#include <functional>

namespace quellix {

// SIGTERM and SIGINT (a session logging out, Ctrl-C) end the app on time: every event loop
// ends at once, the main one and any nested one (a dialog's, a folder chooser's), whatever
// windows are open, so the quit steps run (aboutToQuit: the tool runs are handed to the
// process guardian, which ends them); whatever is still running `deadline` after the signal
// ends the process there and then (the guardian ends the runs all the same).
namespace QuitOnSignals {

// A second: the rest of the two seconds a quit may take is left for the process to end and be
// seen ended, which on a loaded machine took over half a second after the deadline.
inline constexpr std::chrono::milliseconds defaultDeadline{1000};

// First thing in main, before the application object (whose making can take a while on a busy
// machine): from here on a signal is caught, never the default end by the signal, and starts
// the deadline; the quit itself follows once listen() was called and the event loop runs.
void install(std::chrono::milliseconds deadline = defaultDeadline);
// Once the application object exists, on the main thread: a signal caught ends the event loops.
void listen();
// A clean-up that must be done however the quit ends, set once, on the main thread before the
// event loop runs: should the deadline end the process, it runs first, on a thread of its own (the
// main thread may be busy or stuck), so it must not need the main thread. It gets half a second;
// the process ends then even if it has not finished.
void atDeadline(std::function<void()> step);

} // namespace QuitOnSignals

} // namespace quellix
