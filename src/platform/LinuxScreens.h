#pragma once

#include "platform/Screens.h"

namespace quellix::platform {

// The screens that Qt reports (X11/XWayland: one per connected output).
class LinuxScreens : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;

    static ScreenInfo describe(QScreen *screen);
};

} // namespace quellix::platform
