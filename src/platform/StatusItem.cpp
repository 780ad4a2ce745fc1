/*
 * Returns the replacement tray while one is set, else a LinuxStatusBar constructed by the first
 * call that finds none.
 */
#include "platform/StatusItem.h"

#include "platform/LinuxStatusItem.h"

namespace quellix::platform {

namespace {
StatusBar *g_replacement = nullptr;
} // namespace

StatusBar &StatusBar::instance()
{
    if (g_replacement)
        return *g_replacement;
    static LinuxStatusBar trayBar;
    return trayBar;
}

void StatusBar::setInstance(StatusBar *replacement)
{
    g_replacement = replacement;
}

} // namespace quellix::platform
