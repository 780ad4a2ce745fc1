#pragma once

#include <QtGlobal>

class QWidget;

namespace quellix::platform {

// The X server's keyboard focus, for a window of ours that takes the focus only for a moment
// (the island's search field) and hands it back to the window that had it. Plain xcb calls;
// each does nothing (and answers 0 or false) when the display is not X11.
namespace X11Focus {

// The window that holds the keyboard focus now; 0 for none, PointerRoot or another display.
quint32 focusedWindow();

// Whether `window` holds the keyboard focus, or one of its descendants does.
bool isFocusedWithin(quint32 window);

// Gives the keyboard focus to `window` when it still exists and is viewable (focus reverts to
// the root if it goes away later). Answers whether the server took it.
bool focus(quint32 window);

// The X window of a top-level widget that has a native window; 0 otherwise.
quint32 windowOf(const QWidget *widget);

} // namespace X11Focus

} // namespace quellix::platform
