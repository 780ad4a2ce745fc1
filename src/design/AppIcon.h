#pragma once

#include <QIcon>

namespace quellix {

// The app's icon: the picture the desktop entry names ("quellix-desktop", installed into the
// icon theme beside it), built into the app. Set once for the application at start, it is the
// icon of every window (taskbar, window switcher) and of every alert.
namespace AppIcon {

// The name of the icon in the desktop's icon theme.
QString themeName();
// The icon at the sizes desktops ask for (16 to 256 pixels); null only when the built-in
// picture cannot be read.
QIcon icon();

} // namespace AppIcon

} // namespace quellix
