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
// prompt on the island or in the panel is answered while one is open. Each is shown without a
// nested event loop, deletes itself once closed and hands its answer over from its `finished`
// signal; one still open when the application is about to quit is deleted without an answer.
class LinuxDialogs : public Dialogs {
public:
    // The property that marks the app's own dialogs (see Dialogs::isDialogWindow).
    static constexpr const char *dialogProperty = "quellixDialog";

    void openAlert(const AlertRequest &request, AlertAnswer answered) override;
    void openDirectoryChooser(const DirectoryRequest &request, DirectoryAnswer answered) override;
};

} // namespace quellix::platform
