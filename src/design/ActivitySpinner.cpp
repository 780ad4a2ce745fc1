/*
 * Draws a turning arc over a faint ring, repainting through a chain of single-shot timers. Showing
 * the widget starts the chain and hiding it cancels the pending tick; `m_tick` is set while one is
 * pending, which keeps a second chain from starting.
 */
#include "design/ActivitySpinner.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace quellix {

namespace {
constexpr std::chrono::milliseconds kFrame{33};
constexpr qreal kTurnsPerSecond = 1.2;
} // namespace

ActivitySpinner::ActivitySpinner(const QColor &color, int side, QWidget *parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_color(color), m_side(side), m_timers(std::move(timers))
{
    setObjectName(QStringLiteral("activitySpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_clock.start();
}

void ActivitySpinner::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    if (!m_tick)
        scheduleTick();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    if (m_tick) {
        m_tick->cancel();
        m_tick.reset();
    }
    QWidget::hideEvent(event);
}

void ActivitySpinner::scheduleTick()
{
    QPointer<ActivitySpinner> self(this);
    m_tick = m_timers->singleShot(kFrame, [self] {
        if (!self)
            return;
        self->m_tick.reset();
        // An unseen widget ends the chain here; with `m_tick` cleared, the next show event can
        // start it again.
        if (!self->isVisible())
            return;
        self->update();
        self->scheduleTick();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal pen = std::max<qreal>(1.5, side / 8);
    // The pen is centred on the path, so half its width is taken off each side to keep the stroke
    // inside the square.
    const QRectF ring((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    QColor track = m_color;
    track.setAlphaF(track.alphaF() * 0.25);
    p.setPen(QPen(track, pen));
    p.drawEllipse(ring);
    const qreal turns = m_clock.elapsed() / 1000.0 * kTurnsPerSecond;
    // Qt counts sixteenths of a degree anticlockwise, hence the minus: at 250 ms, 0.3 turns put
    // the start 108 degrees clockwise from the top.
    const int start = int(-std::fmod(turns, 1.0) * 360 * 16);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16 + start, -100 * 16);
}

} // namespace quellix
