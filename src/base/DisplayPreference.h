#pragma once

#include "platform/Screens.h"

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QWindow;

namespace quellix {

// The screen the island and the app's windows use, stored under "PreferredDisplayID" as the
// display's stable identifier (platform::stableDisplayId). Main thread.
namespace DisplayPreference {

// The key, for views that follow a change made elsewhere (Settings::notifier()).
inline const QString preferredDisplayIDKey = QStringLiteral("PreferredDisplayID");

struct AvailableScreen {
    platform::ScreenInfo screen;
    QString name;
    std::optional<QString> uuid;
};

std::optional<QString> preferredDisplayID();
// None removes the key.
void setPreferredDisplayID(const std::optional<QString> &id);

// The display's identifier; none when the screen reports nothing to derive it from.
std::optional<QString> displayUUID(const platform::ScreenInfo &screen);
// The name to show for a screen: manufacturer and model, else the connector name.
QString displayName(const platform::ScreenInfo &screen);

// Stores the main screen's identifier when nothing is stored yet; never replaces a stored
// value, even one of a display that is no longer connected.
void setDefaultIfNeeded();

// The stored display when it is connected, else the built-in display when it is active,
// else the first screen, else the main screen. None only on a system without any screen:
// callers then skip their placement.
std::optional<platform::ScreenInfo> resolveScreen();

// Every connected screen with its name and identifier, in the system's order.
QList<AvailableScreen> availableScreens();

} // namespace DisplayPreference

// Moves the window, keeping its size, so that its frame is centred on the visible frame of
// the preferred screen. Does nothing when there is no screen.
void centerOnPreferredScreen(QWindow &window);

// The top-left corner that centres a frame of this size on `visibleFrame`.
QPoint centeredOrigin(const QSize &frameSize, const QRect &visibleFrame);

} // namespace quellix
