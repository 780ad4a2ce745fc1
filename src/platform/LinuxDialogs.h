#pragma once

#include "platform/Dialogs.h"

namespace quellix::platform {

// Alerts as QMessageBox: the app's icon, the title and the message in the request's text
// format (plain text unless the caller wrote markup), the buttons in the given order (none is
// moved by the desktop's button layout), a destructive button drawn in red, Escape bound to a
// button titled "Cancel" when there is one (otherwise a button must be chosen).
// The folder chooser is Qt's own file dialog (the same on every desktop, and placeable), with
// the request's message as a line above the folders and as the window title.
class LinuxDialogs : public Dialogs {
public:
    int runAlert(const AlertRequest &request) override;
    std::optional<QString> chooseDirectory(const DirectoryRequest &request) override;
};

} // namespace quellix::platform
