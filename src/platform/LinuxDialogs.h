#pragma once

#include "platform/Dialogs.h"

namespace quellix::platform {

// Alerts as QMessageBox: the app's icon, the buttons in the given order (none is moved by
// the desktop's button layout), a destructive button drawn in red, Escape bound to a button
// titled "Cancel" when there is one (otherwise a button must be chosen).
class LinuxDialogs : public Dialogs {
public:
    int runAlert(const AlertRequest &request) override;
};

} // namespace quellix::platform
