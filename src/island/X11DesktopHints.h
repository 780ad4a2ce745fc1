#pragma once

class QWidget;

namespace quellix {

// Puts a top-level window on every virtual desktop under X11: _NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY, written on the window and asked of the window manager. Does nothing on
// other platforms or before the window has a native handle.
namespace X11DesktopHints {

void makeSticky(QWidget *window);

// Reads the window's _NET_WM_DESKTOP; 0 when absent or not under X11.
unsigned desktopOf(QWidget *window);

} // namespace X11DesktopHints

} // namespace quellix
