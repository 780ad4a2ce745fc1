/*
 * Feeds pointer events to registered monitors from three sources: an event filter on the
 * application, raw X11 button presses and a timed look at the cursor. Adding or removing a monitor
 * ends in updateSources, which starts and stops the sources to match the list. Each source builds
 * a PointerEvent and passes it to dispatch, which picks the monitors by scope and mask. The two
 * global sources drop what happens over the app's own windows, because the filter reports that.
 */
#include "platform/LinuxPointerSource.h"

#include "platform/X11RawButtons.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

namespace quellix::platform {

namespace {
// Often enough for hover tracking, rare enough to cost nothing measurable.
constexpr int kPollIntervalMs = 33;

bool wants(PointerEventMask mask, PointerEventType type)
{
    return mask.testFlag(type);
}
} // namespace

LinuxPointerSource::LinuxPointerSource()
{
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &LinuxPointerSource::pollCursor);
}

LinuxPointerSource::~LinuxPointerSource()
{
    // With the list emptied first, updateSources finds no need for any source and shuts them down,
    // so none calls into a half-destroyed object.
    m_monitors.clear();
    updateSources();
}

MonitorToken LinuxPointerSource::addGlobalMonitor(PointerEventMask mask, PointerHandler handler)
{
    return add(true, mask, std::move(handler));
}

MonitorToken LinuxPointerSource::addLocalMonitor(PointerEventMask mask, PointerHandler handler)
{
    return add(false, mask, std::move(handler));
}

MonitorToken LinuxPointerSource::add(bool global, PointerEventMask mask, PointerHandler handler)
{
    // Tokens count up and are not reused, so dispatch cannot take a monitor added by a handler for
    // one just removed.
    const MonitorToken token = m_nextToken++;
    m_monitors.push_back(Monitor{token, global, mask, std::move(handler)});
    updateSources();
    return token;
}

void LinuxPointerSource::removeMonitor(MonitorToken token)
{
    std::erase_if(m_monitors, [token](const Monitor &m) { return m.token == token; });
    updateSources();
}

QPoint LinuxPointerSource::cursorPosition() const
{
    return QCursor::pos();
}

void LinuxPointerSource::updateSources()
{
    bool local = false;
    bool globalDown = false;
    bool globalMove = false;
    for (const Monitor &m : m_monitors) {
        if (!m.global) {
            local = true;
            continue;
        }
        // One raw-button source serves all three kinds of press: a monitor that wants only right
        // clicks still starts it, and dispatch drops the rest by mask.
        globalDown = globalDown || wants(m.mask, PointerEventType::leftMouseDown)
            || wants(m.mask, PointerEventType::rightMouseDown) || wants(m.mask, PointerEventType::otherMouseDown);
        globalMove = globalMove || wants(m.mask, PointerEventType::mouseMoved);
    }

    if (local != m_filterInstalled && qGuiApp) {
        if (local)
            qGuiApp->installEventFilter(this);
        else
            qGuiApp->removeEventFilter(this);
        m_filterInstalled = local;
    }

    if (globalDown && !m_rawButtons)
        m_rawButtons = X11RawButtons::create([this](int button) { onRawButton(button); });
    else if (!globalDown)
        m_rawButtons.reset();

    if (globalMove && !m_poll.isActive()) {
        // Starting from the present position keeps the first tick from reporting a move made while
        // the poll was off.
        m_lastPolled = QCursor::pos();
        m_poll.start();
    } else if (!globalMove) {
        m_poll.stop();
    }
}

void LinuxPointerSource::dispatch(bool global, const PointerEvent &event)
{
    // A handler may add or remove monitors: collect first, then re-check each before calling.
    std::vector<MonitorToken> targets;
    for (const Monitor &m : m_monitors) {
        if (m.global == global && wants(m.mask, event.type))
            targets.push_back(m.token);
    }
    for (MonitorToken token : targets) {
        auto it = std::find_if(m_monitors.begin(), m_monitors.end(), [token](const Monitor &m) { return m.token == token; });
        if (it == m_monitors.end())
            continue;
        // The copy keeps the function alive while it runs, even if it removes its own monitor or
        // an added one makes the vector reallocate.
        PointerHandler handler = it->handler;
        handler(event);
    }
}

bool LinuxPointerSource::isOverOwnWindow(const QPoint &position) const
{
    // topLevelAt knows only this application's windows, so a point over another program gives
    // null.
    QWindow *window = QGuiApplication::topLevelAt(position);
    return window && window->isVisible();
}

bool LinuxPointerSource::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets get their events through their window; only the window's copy counts.
    if (!watched->isWindowType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    PointerEvent pointer;
    if (type == QEvent::MouseMove)
        pointer.type = PointerEventType::mouseMoved;
    else if (mouse->button() == Qt::LeftButton)
        pointer.type = PointerEventType::leftMouseDown;
    else if (mouse->button() == Qt::RightButton)
        pointer.type = PointerEventType::rightMouseDown;
    else
        pointer.type = PointerEventType::otherMouseDown;
    pointer.globalPosition = mouse->globalPosition().toPoint();
    pointer.window = static_cast<QWindow *>(watched);
    dispatch(false, pointer);
    // Returning false lets the event go on to its window: monitors watch input, they don't consume
    // it.
    return false;
}

void LinuxPointerSource::onRawButton(int button)
{
    PointerEvent pointer;
    // X numbers the buttons 1 left, 2 middle, 3 right; 2 and the side buttons from 8 up fall to
    // the default.
    switch (button) {
    case 1:
        pointer.type = PointerEventType::leftMouseDown;
        break;
    case 3:
        pointer.type = PointerEventType::rightMouseDown;
        break;
    case 4: case 5: case 6: case 7:
        return; // wheel steps, not clicks
    default:
        pointer.type = PointerEventType::otherMouseDown;
        break;
    }
    // The callback carries only a button number, so the position is where the cursor is by the
    // time this runs.
    pointer.globalPosition = QCursor::pos();
    if (isOverOwnWindow(pointer.globalPosition))
        return;
    dispatch(true, pointer);
}

void LinuxPointerSource::pollCursor()
{
    const QPoint position = QCursor::pos();
    if (position == m_lastPolled)
        return;
    // Stored before the own-window check, so positions over the app count too: going from (10, 10)
    // outside to (50, 50) over the app and back reports (10, 10) again.
    m_lastPolled = position;
    if (isOverOwnWindow(position))
        return;
    PointerEvent pointer;
    pointer.type = PointerEventType::mouseMoved;
    pointer.globalPosition = position;
    dispatch(true, pointer);
}

} // namespace quellix::platform
