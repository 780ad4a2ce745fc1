#pragma once

#include "platform/Dialogs.h"

namespace quellix::platform {

// Alerts as QMessageBox: the app's icon, the title and the message in the request's text
// format (plain text unless the caller wrote markup), the buttons in the given order (none is
// moved by the desktop's button layout), a destructive button drawn in red, Escape bound to the
// request's cancel button, else to a button titled "Cancel", else to the only button (otherwise
// a button must be chosen). Every alert stays inside the visible frame of its screen: a plain
// text too long for it is cut in the middle ("…").
// The folder chooser is Qt's own file dialog (the same on every desktop, and placeable), with
// the request's message as a line above the folders and as the window title.
// Both are window-modal without a parent window: they block no window of the app, so a page's
// prompt on the island or in the panel is answered while one is open (run() still returns only
// when it closes).
class LinuxDialogs : public Dialogs {
public:
    int runAlert(const AlertRequest &request) override;
    std::optional<QString> chooseDirectory(const DirectoryRequest &request) override;
};

} // namespace quellix::platform
