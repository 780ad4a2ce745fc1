#pragma once

#include "base/EventMonitor.h"

#include <QObject>
#include <QPoint>
#include <memory>

namespace quellix {

// The process-wide pointer streams of the island: left mouse-downs anywhere (`mouseDown`)
// and the pointer's global position as it moves (`mouseLocation`). The mouse-moved monitor
// runs only while `mouseLocation` has a receiver (it stops at the next turn of the event loop
// after the last one leaves), so nothing polls the pointer while no one listens. Main thread
// only.
class EventMonitors : public QObject {
    Q_OBJECT
public:
    static EventMonitors &shared();

    // Replaces the monitors: stops any it has, then installs them anew.
    void start();
    void stop();

    bool isMouseMoveMonitorRunning() const { return m_mouseMoveMonitor && m_mouseMoveMonitor->isRunning(); }

    explicit EventMonitors(QObject *parent = nullptr);
    ~EventMonitors() override;

signals:
    void mouseDown(const quellix::platform::PointerEvent &event);
    void mouseLocation(QPoint globalPosition);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void updateMouseMoveMonitor();
    void updateMouseMoveMonitor(bool listened);

    bool m_started = false;
    std::unique_ptr<EventMonitor> m_mouseDownMonitor;
    std::unique_ptr<EventMonitor> m_mouseMoveMonitor;
};

} // namespace quellix
