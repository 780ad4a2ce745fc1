#pragma once

#include "platform/Dialogs.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace quellix {

// Asks the user for the folder in which coding agents' terminal sessions start, in the modal
// folder chooser ("Choose" / "Choose the directory to open terminals in"). With the island on
// screen the chooser sits 16 points below it, centred on the island's screen; otherwise it is
// centred. It opens in the folder given, else in the home folder. The callers store the answer;
// the page that asked may be gone by then. Main thread only.
namespace WorkspaceDirectoryPicker {

inline constexpr int kGapBelowIsland = 16;
inline const QString prompt = QStringLiteral("Choose");
inline const QString message = QStringLiteral("Choose the directory to open terminals in");

// Opens the chooser and returns; once it closes, `answered` gets the chosen folder's path, or
// none when cancelled.
void choose(const std::optional<QString> &initialPath, platform::Dialogs::DirectoryAnswer answered);

// Where the chooser opens: `initialPath` while it names a folder that exists, else the home
// folder (never the app's own working folder).
QString startFolder(const std::optional<QString> &initialPath);

// Top-left of a chooser of `size`: horizontally centred on `screen`, its top edge
// `kGapBelowIsland` below the bottom edge of `islandFrame` (global coordinates, y down).
QPoint positionBelowIsland(QSize size, const QRect &islandFrame, const QRect &screen);

} // namespace WorkspaceDirectoryPicker

} // namespace quellix
