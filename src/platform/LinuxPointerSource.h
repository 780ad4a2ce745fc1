#pragma once

#include "platform/PointerSource.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace quellix::platform {

class X11RawButtons;

// Local monitors: an app-wide event filter on the app's windows, installed only while a local
// monitor exists. Global monitors: mouse-downs from XInput2 raw button events on the root
// window when the display is X11 (nothing otherwise), and pointer moves by polling the cursor
// position, only while a global mouse-moved monitor exists. A press or move over one of the
// app's own windows is left to the local monitors, so no event is seen twice.
class LinuxPointerSource : public QObject, public PointerSource {
    Q_OBJECT
public:
    LinuxPointerSource();
    ~LinuxPointerSource() override;

    MonitorToken addGlobalMonitor(PointerEventMask mask, PointerHandler handler) override;
    MonitorToken addLocalMonitor(PointerEventMask mask, PointerHandler handler) override;
    void removeMonitor(MonitorToken token) override;
    QPoint cursorPosition() const override;

    // What is running now, for tests: the event filter, the raw-button selection, the poll.
    bool localFilterActive() const { return m_filterInstalled; }
    bool rawButtonsActive() const { return m_rawButtons != nullptr; }
    bool pollingActive() const { return m_poll.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Monitor {
        MonitorToken token;
        bool global;
        PointerEventMask mask;
        PointerHandler handler;
    };

    MonitorToken add(bool global, PointerEventMask mask, PointerHandler handler);
    void updateSources();
    void dispatch(bool global, const PointerEvent &event);
    void onRawButton(int button);
    void pollCursor();
    bool isOverOwnWindow(const QPoint &position) const;

    std::vector<Monitor> m_monitors;
    MonitorToken m_nextToken = 1;
    bool m_filterInstalled = false;
    std::unique_ptr<X11RawButtons> m_rawButtons;
    QTimer m_poll;
    QPoint m_lastPolled;
};

} // namespace quellix::platform
