/*
 * Turns property changes on the X root window into the two signals. The constructor finds the
 * connection, the root window and the two atoms, selects property events, reads the starting
 * values and installs the event filter last; if an earlier step fails it returns and no filter is
 * installed. From then on nativeEventFilter() rereads the property that an event names, compares
 * it with the remembered value and queues a signal when it differs.
 */
#include "platform/LinuxDesktopSwitches.h"
#include "platform/X11DesktopHints.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace quellix::platform {

namespace {

constexpr char kCurrentDesktop[] = "_NET_CURRENT_DESKTOP";
constexpr char kActiveWindow[] = "_NET_ACTIVE_WINDOW";

} // namespace

LinuxDesktopSwitches::LinuxDesktopSwitches()
{
    // Null without an application object or on a platform other than X11, so this must be
    // constructed after the application.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return;
    const xcb_window_t root = screens.data->root;

    m_atom = X11DesktopHints::internAtom(connection, kCurrentDesktop);
    m_activeAtom = X11DesktopHints::internAtom(connection, kActiveWindow);
    // Both names are needed: failing to get either atom turns off both signals.
    if (m_atom == XCB_ATOM_NONE || m_activeAtom == XCB_ATOM_NONE)
        return;

    // An event mask is per client and per window, and Qt has its own on the root window:
    // add property changes to it rather than replace it.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    if (!attributes)
        return;
    // The mask already held by this client is kept: 0x20000 combined with the property-change bit
    // 0x400000 gives 0x420000.
    const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // readCardinal() uses both members, so they are set before the first reads. Events were
    // selected earlier still, so a change made during these reads is either in the value read or
    // announced by an event.
    m_connection = connection;
    m_root = root;
    m_current = readCardinal(m_atom, XCB_ATOM_CARDINAL);
    m_active = readCardinal(m_activeAtom, XCB_ATOM_WINDOW);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// The filter was installed only if a connection was stored, and the application object may already
// be gone when this runs.
LinuxDesktopSwitches::~LinuxDesktopSwitches()
{
    // The property-change selection stays: Qt watches the root window's properties too.
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Waits for the server's reply. It asks for one 32-bit unit, which fits a desktop number as well
// as a window id. A missing property, or one of another type, comes back without a value and gives
// none.
std::optional<quint32> LinuxDesktopSwitches::readCardinal(quint32 property, quint32 type) const
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, property, type, 0, 1), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<quint32> result;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

bool LinuxDesktopSwitches::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client; masking it off makes 0x9C compare as
    // 0x1C, the property event.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
    if (notify->window != m_root)
        return false;
    if (notify->atom == m_atom) {
        const std::optional<quint32> now = readCardinal(m_atom, XCB_ATOM_CARDINAL);
        if (now == m_current)
            return false;
        // Only a step between two known desktops is signalled: 2 to 3 is, while none to 3 is just
        // remembered. Going from 2 to none to 3 therefore stays silent.
        const bool switched = m_current.has_value() && now.has_value();
        m_current = now;
        // Delivered after the event is handled, so that a receiver may hide windows freely.
        if (switched)
            QMetaObject::invokeMethod(this, &DesktopSwitches::currentDesktopChanged, Qt::QueuedConnection);
    } else if (notify->atom == m_activeAtom) {
        // A window manager that clears the property names no window (0): that is a change too.
        const quint32 now = readCardinal(m_activeAtom, XCB_ATOM_WINDOW).value_or(0);
        // An unreadable property and window 0 compare as equal, so moving between those two is not
        // reported.
        if (now == m_active.value_or(0))
            return false;
        m_active = now;
        QMetaObject::invokeMethod(this, &DesktopSwitches::activeWindowChanged, Qt::QueuedConnection);
    }
    // False in every case, so Qt still handles the event itself.
    return false;
}

} // namespace quellix::platform
