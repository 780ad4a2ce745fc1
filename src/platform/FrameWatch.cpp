/*
 * Places a window at once when it is shown, then polls its frame and places it again whenever a
 * usable reading differs from the one last used. shown() resets the counters and starts the timer,
 * look() runs on each tick and decides when to stop, and hidden() stops it early. m_placedWith
 * links them: it holds the margins the last placement was made with.
 */
#include "platform/FrameWatch.h"

#include <QWidget>
#include <QWindow>

namespace quellix::platform {

FrameWatch::FrameWatch(QWidget *window, Place place, FrameReader reader)
    : QObject(window), m_window(window), m_place(std::move(place)),
      m_reader(reader ? std::move(reader) : FrameReader(&FrameWatch::platformFrame))
{
    m_timer.setInterval(kLookIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameWatch::look);
}

QMargins FrameWatch::platformFrame(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

void FrameWatch::moveFrameTo(QWidget *window, QPoint origin, QMargins frame)
{
    // QWidget::move takes the frame's corner by the frame Qt last recorded for the widget, which
    // can lag behind the one just read: the window's own corner is set, by the offset Qt applies.
    const QPoint corner = origin + QPoint(frame.left(), frame.top());
    // For origin (100, 50) and a frame of 4 left and 30 top, the corner belongs at (104, 80). If
    // Qt has recorded no frame yet the offset is (0, 0) and the window moves to (104, 80); once Qt
    // has recorded it, the move is to (100, 50).
    const QPoint offset = window->geometry().topLeft() - window->pos();
    window->move(corner - offset);
}

// None means the reading cannot be used yet, which is different from zero margins, a valid reading
// of no frame.
std::optional<QMargins> FrameWatch::wholeFrame() const
{
    if (!m_window)
        return std::nullopt;
    const QMargins frame = m_reader(m_window);
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return std::nullopt;
    return frame;
}

void FrameWatch::shown()
{
    m_placedWith = wholeFrame().value_or(QMargins());
    m_looks = 0;
    m_steadyLooks = 0;
    if (m_place)
        m_place(m_placedWith);
    m_timer.start();
}

void FrameWatch::hidden()
{
    m_timer.stop();
}

void FrameWatch::look()
{
    ++m_looks;
    const std::optional<QMargins> frame = wholeFrame();
    if (frame && *frame != m_placedWith) {
        m_placedWith = *frame;
        m_steadyLooks = 0;
        if (m_place)
            m_place(m_placedWith);
        return;
    }
    const bool framed = frame && !frame->isNull();
    // Only framed looks add to the steady count, and a changed frame resets it. The total is reset
    // by shown() alone, so it also counts looks made while a frame was there.
    if (framed ? ++m_steadyLooks >= kSteadyLooks : m_looks >= kLooksWithoutFrame)
        m_timer.stop();
}

} // namespace quellix::platform
