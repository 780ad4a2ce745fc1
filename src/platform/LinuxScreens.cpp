/*
 * Turns Qt's screens into ScreenInfo values through describe. The names and rectangles are copied
 * at the time of the call, so a later change of resolution or panels shows only in a new call.
 */
#include "platform/LinuxScreens.h"

#include <QGuiApplication>
#include <QWindow>

namespace quellix::platform {

// `screen` must not be null; the result keeps the pointer, which Qt still owns.
ScreenInfo LinuxScreens::describe(QScreen *screen)
{
    ScreenInfo info;
    info.screen = screen;
    info.name = screen->name();
    info.manufacturer = screen->manufacturer();
    info.model = screen->model();
    info.serialNumber = screen->serialNumber();
    info.geometry = screen->geometry();
    info.availableGeometry = screen->availableGeometry();
    return info;
}

QList<ScreenInfo> LinuxScreens::screens() const
{
    QList<ScreenInfo> result;
    const auto all = QGuiApplication::screens();
    result.reserve(all.size());
    for (QScreen *screen : all)
        result.append(describe(screen));
    return result;
}

std::optional<ScreenInfo> LinuxScreens::mainScreen() const
{
    // focusWindow is null while another program has the focus, and the primary screen then
    // answers.
    if (QWindow *focus = QGuiApplication::focusWindow()) {
        if (QScreen *screen = focus->screen())
            return describe(screen);
    }
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return describe(primary);
    return std::nullopt;
}

} // namespace quellix::platform
