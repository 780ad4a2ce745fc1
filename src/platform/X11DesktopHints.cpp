/*
 * Reads and writes window manager hints over the xcb connection that Qt already holds. Queries
 * wait for the server's reply, copy what they need and free it; without a connection or a reply
 * they fall back to an empty value, zero or false. makeSticky() changes a window, while the other
 * calls on windows only read. The check for misplaced windows combines isXWayland(), which
 * remembers the server's answer, with the name that windowManagerName() reads anew.
 */
#include "platform/X11DesktopHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quellix::platform::X11DesktopHints {

namespace {

// The _NET_WM_DESKTOP value that EWMH reserves for a window shown on all desktops.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

xcb_connection_t *connection()
{
    // The native interface is null when Qt runs on another platform such as Wayland; callers then
    // return early.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    // Only the root in the reply is used. It is the root of the window's own X screen.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t root = tree->root;
    std::free(tree);
    return root;
}

// Asks the window manager to change `window`. `data` may hold at most five values, the size of
// data32; shorter lists leave the rest zero.
void sendToRoot(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (quint32 value : data)
        event.data.data32[i++] = value;
    // The event goes to the root, where the window manager listens with these masks; event.window
    // tells it which window is meant.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

// The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE here means that the
// request failed.
quint32 internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

void makeSticky(QWidget *window)
{
    xcb_connection_t *c = connection();
    // winId() would create the native window as a side effect, so a widget without one is left
    // alone.
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = internAtom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(c, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    // On the window itself: what a window manager reads when the window is mapped.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    // Appended, because replacing the list would drop the states already on the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    // And asked of a running window manager for a window already mapped.
    if (const xcb_window_t root = rootOf(c, id); root != XCB_WINDOW_NONE) {
        // The 1 after the desktop is EWMH's source indication for a normal application.
        sendToRoot(c, root, id, desktop, {kAllDesktops, 1, 0, 0, 0});
        // Here the order is action, first state, second state (none), then the same source
        // indication.
        sendToRoot(c, root, id, state, {1 /* add */, sticky, 0, 1, 0});
    }
    // The changes and events above wait for no reply, so they could otherwise stay in xcb's output
    // buffer.
    xcb_flush(c);
}

// Returns 0 when nothing can be read, which is also the number of the first desktop. A window made
// sticky reads 4294967295.
unsigned desktopOf(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return 0;
    const xcb_atom_t desktop = internAtom(c, "_NET_WM_DESKTOP");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (!reply)
        return 0;
    unsigned result = 0;
    // A window without the property gives a reply of length zero, and the result stays 0.
    if (xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

// The window's rectangle in root coordinates, in the X server's pixels without Qt's scaling.
QRect frameOf(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const auto id = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    // The geometry's own position is relative to the parent, which is often the window manager's
    // frame. Translating the window's corner to the root corrects this: at (4, 28) inside a
    // borderless parent placed at (100, 50), it gives (104, 78).
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!origin)
        return {};
    const QPoint topLeft(origin->dst_x, origin->dst_y);
    std::free(origin);
    return QRect(topLeft, size);
}

bool hasCompositor()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // The default screen's number is not exposed by Qt; the first screen is the one Qt uses
    // with a single X screen, which is every current desktop.
    const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner)
        return false;
    // A compositing manager holds this selection while it runs, so a selection without an owner
    // means none is active.
    const bool running = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}

namespace {

// Empty means no override, which differs from an override of false. The reference lets the setter
// and isXWayland() share one value.
std::optional<bool> &xwaylandOverride()
{
    static std::optional<bool> value;
    return value;
}

bool askXWayland(xcb_connection_t *c)
{
    // Newer XWayland servers announce themselves with an extension of their own.
    static const char kExtension[] = "XWAYLAND";
    // sizeof counts the terminating zero, so the length sent is 8.
    xcb_query_extension_reply_t *extension = xcb_query_extension_reply(
        c, xcb_query_extension(c, quint16(sizeof kExtension - 1), kExtension), nullptr);
    const bool announced = extension && extension->present;
    // The reply may be null after a failed request, which free() accepts.
    std::free(extension);
    if (announced)
        return true;
    // Older ones (Debian 12 ships 22.1) only name their outputs after themselves: XWAYLAND0, ...
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->name().startsWith(QStringLiteral("XWAYLAND")))
            return true;
    return false;
}

} // namespace

bool isXWayland()
{
    // Tests whether an override is present, not its value: a forced false returns here too, before
    // any connection is needed.
    if (const std::optional<bool> &forced = xwaylandOverride())
        return *forced;
    // Checked outside the cached answer, so a call made without a connection returns false without
    // fixing that result for later calls.
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // One X server for the process's life: asked once.
    static const bool answer = askXWayland(c);
    return answer;
}

void setXWaylandForTesting(std::optional<bool> value)
{
    // std::nullopt removes the override, and the X server's answer counts again.
    xwaylandOverride() = value;
}

namespace {

// A window's UTF-8 _NET_WM_NAME; empty when it has none.
QString utf8NameOf(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t name = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return {};
    // The length counts 32-bit units, so at most 256 bytes of the name are read.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, utf8, 0, 64), nullptr);
    if (!reply)
        return {};
    const QString result = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                             xcb_get_property_value_length(reply));
    std::free(reply);
    return result;
}

// The window a _NET_SUPPORTING_WM_CHECK property on `window` names; none without one.
xcb_window_t supportingWindowOf(xcb_connection_t *c, xcb_window_t window, xcb_atom_t check)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply)
        return XCB_WINDOW_NONE;
    xcb_window_t result = XCB_WINDOW_NONE;
    // A missing property comes back with format 0, and its value must not be read.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

} // namespace

QString windowManagerName()
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // With no screens left in the iterator, its data must not be read for the root below.
    if (!screens.rem)
        return {};
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return {};
    // The check window names itself too; a stale property left by a window manager that has
    // gone names a window that no longer does.
    const xcb_window_t window = supportingWindowOf(c, screens.data->root, check);
    if (window == XCB_WINDOW_NONE || supportingWindowOf(c, window, check) != window)
        return {};
    return utf8NameOf(c, window);
}

bool windowManagerMisplacesWindows(bool xwayland, const QString &windowManager)
{
    if (!xwayland)
        return false;
    static const QStringList kPlacesAsAsked = {QStringLiteral("GNOME Shell"), QStringLiteral("Mutter"),
                                               QStringLiteral("KWin")};
    // Compares whole names with case: "KWin" matches, "kwin" does not. An empty name, when no
    // window manager was identified, therefore counts as misplacing under XWayland.
    return !kPlacesAsAsked.contains(windowManager);
}

bool windowManagerMisplacesWindows()
{
    // Only XWayland's window managers misplace windows: a plain X11 desktop asks the X server
    // nothing more.
    return isXWayland() && windowManagerMisplacesWindows(true, windowManagerName());
}

} // namespace quellix::platform::X11DesktopHints
