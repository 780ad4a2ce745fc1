#pragma once

#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace quellix::platform {

// Pointer event types; the values are the bits of a monitor's mask.
enum class PointerEventType : unsigned {
    leftMouseDown = 1u << 1,
    rightMouseDown = 1u << 3,
    mouseMoved = 1u << 5,
    otherMouseDown = 1u << 25,
};
Q_DECLARE_FLAGS(PointerEventMask, PointerEventType)
Q_DECLARE_OPERATORS_FOR_FLAGS(PointerEventMask)

struct PointerEvent {
    PointerEventType type = PointerEventType::leftMouseDown;
    QPoint globalPosition;
    // The app's window that received the event; null for an event in another application.
    QPointer<QWindow> window;
};

using PointerHandler = std::function<void(const PointerEvent &)>;
using MonitorToken = quint64;

// Pointer monitors. A global monitor sees events that go to other applications; a local
// monitor sees the app's own events (they still reach their windows unchanged). Handlers
// run on the main thread; a handler may add or remove monitors. Main thread only.
class PointerSource {
public:
    virtual ~PointerSource() = default;

    // Each returns the new monitor's token (never 0).
    virtual MonitorToken addGlobalMonitor(PointerEventMask mask, PointerHandler handler) = 0;
    virtual MonitorToken addLocalMonitor(PointerEventMask mask, PointerHandler handler) = 0;
    // Removing an unknown or already removed token does nothing.
    virtual void removeMonitor(MonitorToken token) = 0;

    // The pointer's position in global screen coordinates.
    virtual QPoint cursorPosition() const = 0;

    static PointerSource &instance();
    static void setInstance(PointerSource *replacement);
    // Changes with every setInstance(): a monitor installed under another generation belongs to
    // a source that has been replaced (and may be gone), so it is forgotten, never removed.
    static quint64 instanceGeneration();
};

} // namespace quellix::platform
