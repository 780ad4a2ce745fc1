#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace quellix::platform {

// Button presses anywhere on an X11 display, from XInput2 raw events selected on the root
// window (delivered whichever application the pointer is over). Exists only while selected.
class X11RawButtons : public QAbstractNativeEventFilter {
public:
    using Callback = std::function<void(int button)>;

    // None when the display is not X11 or the server lacks XInput 2.
    static std::unique_ptr<X11RawButtons> create(Callback callback);
    ~X11RawButtons() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11RawButtons(xcb_connection_t *connection, unsigned root, quint8 opcode, Callback callback);
    void select(bool on);

    xcb_connection_t *m_connection;
    unsigned m_root;
    quint8 m_opcode;
    Callback m_callback;
};

} // namespace quellix::platform
