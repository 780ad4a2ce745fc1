/*
 * Turns pointer callbacks into Qt signals, with one EventMonitor per stream. start() installs the
 * mouse-down monitor at once, while the mouse-moved one exists only when m_started is set and
 * mouseLocation has a receiver. Both conditions meet in updateMouseMoveMonitor(bool), which
 * start(), connectNotify() and the queued call from disconnectNotify() all reach.
 */
#include "base/EventMonitors.h"

#include <QMetaMethod>
#include <QPointer>

namespace quellix {

EventMonitors &EventMonitors::shared()
{
    static auto *instance = new EventMonitors();
    return *instance;
}

EventMonitors::EventMonitors(QObject *parent) : QObject(parent) {}

EventMonitors::~EventMonitors() = default;

void EventMonitors::start()
{
    stop();
    // Set after stop(), which clears it, and before updateMouseMoveMonitor(), which installs
    // nothing while it is false.
    m_started = true;
    QPointer<EventMonitors> self(this);
    m_mouseDownMonitor = std::make_unique<EventMonitor>(platform::PointerEventType::leftMouseDown,
                                                        [self](const platform::PointerEvent &event) {
                                                            if (self)
                                                                emit self->mouseDown(event);
                                                        });
    m_mouseDownMonitor->start();
    updateMouseMoveMonitor();
}

// Receivers stay connected, so a later start() finds them and resumes mouseLocation for them.
void EventMonitors::stop()
{
    m_started = false;
    m_mouseDownMonitor.reset();
    m_mouseMoveMonitor.reset();
}

void EventMonitors::updateMouseMoveMonitor()
{
    // Receivers that connected before start() got no monitor from connectNotify(), so they are
    // looked up here.
    updateMouseMoveMonitor(isSignalConnected(QMetaMethod::fromSignal(&EventMonitors::mouseLocation)));
}

void EventMonitors::updateMouseMoveMonitor(bool listened)
{
    const bool wanted = m_started && listened;
    if (!wanted) {
        m_mouseMoveMonitor.reset();
        return;
    }
    // A second receiver shares the running monitor.
    if (m_mouseMoveMonitor)
        return;
    QPointer<EventMonitors> self(this);
    m_mouseMoveMonitor = std::make_unique<EventMonitor>(platform::PointerEventType::mouseMoved,
                                                        [self](const platform::PointerEvent &) {
                                                            // The pointer's current position, not the event's own.
                                                            if (self)
                                                                emit self->mouseLocation(
                                                                    platform::PointerSource::instance().cursorPosition());
                                                        });
    m_mouseMoveMonitor->start();
}

void EventMonitors::connectNotify(const QMetaMethod &signal)
{
    // The new connection is itself a receiver, so there is nothing to look up.
    if (signal == QMetaMethod::fromSignal(&EventMonitors::mouseLocation))
        updateMouseMoveMonitor(true);
}

void EventMonitors::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method means "all signals" (disconnect() of a whole receiver). Qt may hold
    // its connection lock here, so the remaining receivers are counted once it is released.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&EventMonitors::mouseLocation))
        QMetaObject::invokeMethod(this, qOverload<>(&EventMonitors::updateMouseMoveMonitor), Qt::QueuedConnection);
}

} // namespace quellix
