#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;
struct xcb_connection_t;

namespace quellix::platform {

// Puts a top-level window on every virtual desktop under X11: _NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY, written on the window and asked of the window manager. Does nothing on
// other platforms or before the window has a native handle.
namespace X11DesktopHints {

void makeSticky(QWidget *window);

// The X atom named `name` (XCB_ATOM_NONE when the server gives none).
quint32 internAtom(xcb_connection_t *connection, const char *name);

// Reads the window's _NET_WM_DESKTOP; 0 when absent or not under X11.
unsigned desktopOf(QWidget *window);

// The window's frame as the X server has it, in root coordinates; empty when not under X11.
QRect frameOf(QWidget *window);

// Whether a compositing manager runs on the window's screen (it owns _NET_WM_CM_S<n>); false
// when not under X11.
bool hasCompositor();

// Whether the X server is XWayland, the X server of a Wayland desktop (GNOME, KDE, sway): there
// the desktop's window manager places, stacks and focuses managed windows its own way, so the
// island bypasses it. Asked of the server once per process; false when not under X11.
bool isXWayland();

// Tests: answer `value` from now on instead of the server's answer (none: ask the server).
void setXWaylandForTesting(std::optional<bool> value);

// The name the X server's window manager gives itself (the _NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window), as "KWin" or "GNOME Shell"; empty without a window manager
// or when not under X11.
QString windowManagerName();

// Whether the X server's window manager is one that would not put a managed window of ours where
// it asks: that of a Wayland desktop (XWayland) other than GNOME Shell's and KWin's, which place
// such a window as asked (inside the screen's available area), keep it above and leave the focus
// alone. Measured: wlroots' (as sway runs it) tiles or centres it and hands it the focus,
// weston's cascades it. Never on a plain X11 desktop. The menu-bar panel bypasses such a window
// manager; elsewhere a managed panel is better, as the desktop then gives it the keyboard for its
// search field even when the user's window is a Wayland one, and tells it when the user goes
// elsewhere.
bool windowManagerMisplacesWindows(bool xwayland, const QString &windowManager);
// The same for this X server (isXWayland() and windowManagerName()); false when not under X11.
bool windowManagerMisplacesWindows();

} // namespace X11DesktopHints

} // namespace quellix::platform
