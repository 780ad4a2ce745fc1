#pragma once

#include "platform/DesktopSwitches.h"

#include <QAbstractNativeEventFilter>
#include <optional>

struct xcb_connection_t;

namespace quellix::platform {

// Under X11: the window manager's _NET_CURRENT_DESKTOP and _NET_ACTIVE_WINDOW on the root
// window, watched through its property-change events (nothing is polled). A change notice that
// leaves the value as it was is no switch. On other displays (Wayland, offscreen) nothing is
// followed.
class LinuxDesktopSwitches final : public DesktopSwitches, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    LinuxDesktopSwitches();
    ~LinuxDesktopSwitches() override;

    bool isFollowing() const override { return m_connection != nullptr; }

    // The current desktop's number as last read; none when not following or when no window
    // manager publishes it.
    std::optional<quint32> currentDesktop() const { return m_current; }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    std::optional<quint32> readCardinal(quint32 property, quint32 type) const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_atom = 0;
    quint32 m_activeAtom = 0;
    std::optional<quint32> m_current;
    std::optional<quint32> m_active;
};

} // namespace quellix::platform
