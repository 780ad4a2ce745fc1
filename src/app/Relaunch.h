#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quellix {

// Starting the app again after an update. The new process is started on its own (no
// arguments) and told, through the environment variable "QUELLIX_DESKTOP_RELAUNCH_AFTER", the
// id of the process that started it; before it does anything else it waits for that process to
// end, so the two never run side by side (the single-instance lock would turn the new one away).
namespace Relaunch {

QString environmentVariable();

// Starts `executable` detached; none on success, the reason otherwise.
std::optional<QString> start(const QString &executable);

// First thing at start: when this process was started by start(), waits up to `limit` for the
// process that started it to end. Removes the variable from this process's environment.
void waitForPreviousProcess(std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace Relaunch

} // namespace quellix
