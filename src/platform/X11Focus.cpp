/*
 * Reads and moves the X server's keyboard focus with blocking xcb round trips on Qt's own
 * connection. A caller gets an id from windowOf(), notes focusedWindow(), moves the focus with
 * focus() and can later hand it back the same way. Nothing is remembered between calls, so every
 * answer comes fresh from the server.
 */
#include "platform/X11Focus.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quellix::platform::X11Focus {

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server reports this value in place of a window id when the focus follows the pointer;
// focusedWindow() turns it into 0.
constexpr xcb_window_t kPointerRoot = 1;

} // namespace

quint32 focusedWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return 0;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    return focus == kPointerRoot ? 0 : focus;
}

bool isFocusedWithin(quint32 window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0)
        return false;
    // The focus may sit on a child of the window (or the window inside a frame of its own).
    for (xcb_window_t w = focusedWindow(); w != XCB_WINDOW_NONE;) {
        if (w == window)
            return true;
        // Climbs one level per round trip: with the focus on C inside B inside A, a question about
        // A compares C, B, then A. A window that vanishes on the way gives no reply and ends the
        // climb.
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const bool atRoot = parent == tree->root;
        std::free(tree);
        if (atRoot)
            return false;
        w = parent;
    }
    return false;
}

bool focus(quint32 window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0)
        return false;
    // A window that went away or was unmapped cannot take the focus: ask before asking.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes)
        return false;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    // The checked form waits for the server's verdict, as the window can still be unmapped after
    // the look above.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

quint32 windowOf(const QWidget *widget)
{
    // internalWinId() reads the id without creating a native window, which winId() would do.
    if (!connection() || !widget || !widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created))
        return 0;
    return quint32(widget->internalWinId());
}

} // namespace quellix::platform::X11Focus
