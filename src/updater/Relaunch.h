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

// The relaunch-after-update marker: the preference "UpdaterRelaunch", true while an update's
// relaunch is on its way. The updater sets it right before it hands the relaunch over (and
// clears it when the relaunch could not start); every start takes it before anything else, so
// whatever way a process ended, the marker never outlives the start that follows.
QString markerKey();
void setMarker();
void clearMarker();
// Reads the marker (missing reads as false) and removes it.
bool takeMarker();

} // namespace Relaunch

} // namespace quellix
