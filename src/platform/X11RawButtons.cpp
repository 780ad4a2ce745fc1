/*
 * Turns XInput2 raw press events into calls of one callback. create() makes sure the server speaks
 * XInput 2, selects the events on the first screen's root window and installs the object as a
 * native event filter; Qt then passes native events to nativeEventFilter(), which picks out the
 * presses. The destructor undoes both steps, so monitoring lasts as long as the returned pointer.
 */
#include "platform/X11RawButtons.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace quellix::platform {

std::unique_ptr<X11RawButtons> X11RawButtons::create(Callback callback)
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();

    // xcb caches this reply and keeps ownership, so it is not freed, unlike the version reply
    // below.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return nullptr;
    // XInput 2 expects a client to announce its version before its other requests; the server
    // answers with the version it supports.
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    if (!version)
        return nullptr;
    const bool usable = version->major_version >= 2;
    std::free(version);
    if (!usable)
        return nullptr;

    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return nullptr;

    std::unique_ptr<X11RawButtons> monitor(
        new X11RawButtons(connection, screens.data->root, extension->major_opcode, std::move(callback)));
    monitor->select(true);
    QCoreApplication::instance()->installNativeEventFilter(monitor.get());
    return monitor;
}

X11RawButtons::X11RawButtons(xcb_connection_t *connection, unsigned root, quint8 opcode, Callback callback)
    : m_connection(connection), m_root(root), m_opcode(opcode), m_callback(std::move(callback))
{
}

X11RawButtons::~X11RawButtons()
{
    // The filter goes first, so no event reaches the callback during teardown. The application
    // object may already be gone by then.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    select(false);
}

void X11RawButtons::select(bool on)
{
    // The request reads the mask words straight after the header, so `bits` must follow it
    // directly; mask_len counts 4-byte words, hence 1.
    struct {
        xcb_input_event_mask_t header;
        uint32_t bits;
    } mask{};
    mask.header.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.header.mask_len = 1;
    // A new mask replaces the earlier one for the same device and window, so zero bits end the
    // selection.
    mask.bits = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.header);
    xcb_flush(m_connection);
}

bool X11RawButtons::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client and is masked off: 163 and 35 both count as
    // the generic event, 35.
    if ((event->response_type & ~0x80) != XCB_GE_GENERIC)
        return false;
    auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
    m_callback(int(raw->detail));
    // False lets Qt go on handling the event.
    return false;
}

} // namespace quellix::platform
