/*
 * Runs a band of light across a widget by masking the widget's own picture. One shared ticker
 * wakes the states that need frames, each state signals a change, and its effect repaints with a
 * mask computed from the current phase. Phase comes from the clock, not from counted ticks, so
 * shimmers stay in step with each other and late frames do not slow them. Switching off is
 * gradual: a cover fades in over the band, and the band is dropped when that fade ends.
 */
#include "design/Shimmer.h"

#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <optional>

namespace quellix {

namespace {
// Empty until set() is called; from then on its value takes precedence over the environment
// variable.
std::optional<bool> g_reduceMotion;
constexpr int kFrameMs = 16;
} // namespace

bool ReduceMotion::isOn()
{
    if (g_reduceMotion)
        return *g_reduceMotion;
    const QByteArray v = qgetenv("QUELLIX_REDUCE_MOTION").trimmed().toLower();
    return v == "1" || v == "true";
}

void ReduceMotion::set(bool on)
{
    g_reduceMotion = on;
}

// ---- ticker -----------------------------------------------------------------------------

ShimmerTicker::ShimmerTicker()
{
    m_timer.setInterval(kFrameMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Iterates over a copy because a tick may change the set. The membership test skips a
        // state that an earlier tick in the same round has removed, whose pointer may no longer be
        // valid.
        const auto subscribers = m_subscribers;
        for (ShimmerState *s : subscribers)
            if (m_subscribers.contains(s))
                s->tick();
    });
}

ShimmerTicker &ShimmerTicker::instance()
{
    static ShimmerTicker ticker;
    return ticker;
}

double ShimmerTicker::phaseAt(qint64 msecs)
{
    // Reduces the clock to a span of 1000 periods before converting to seconds, which keeps the
    // number small. With a period of 1.5 s, 4000 ms gives 4.0, a remainder of 1.0 and a phase of
    // about 0.67.
    const double t = double(msecs % qint64(period * 1000 * 1000)) / 1000.0;
    return std::fmod(t, period) / period;
}

double ShimmerTicker::phase() const
{
    return phaseAt(QDateTime::currentMSecsSinceEpoch());
}

void ShimmerTicker::subscribe(ShimmerState *shimmer)
{
    m_subscribers.insert(shimmer);
    if (!m_timer.isActive())
        m_timer.start();
}

// Harmless for a state that is not subscribed. The timer stops with the last one, so nothing wakes
// up while no band is moving.
void ShimmerTicker::unsubscribe(ShimmerState *shimmer)
{
    m_subscribers.remove(shimmer);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

// ---- state ------------------------------------------------------------------------------

ShimmerState::ShimmerState(QObject *parent) : QObject(parent)
{
    m_fade.setDuration(600);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_cover = v.toDouble();
        emit changed();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // Only a fade that ended with the cover back at 1 turns the band off; a reactivation
        // during the fade has set the cover to 0 and keeps it on.
        if (m_cover == 1.0 && !m_active) {
            m_showsHighlight = false;
            updateSubscription();
            emit changed();
        }
    });
}

ShimmerState::~ShimmerState()
{
    // The ticker holds plain pointers, so a state has to leave it before it is gone.
    ShimmerTicker::instance().unsubscribe(this);
}

// A cover of 0 lets the band show and 1 shows the content in full. Turning on drops the cover to 0
// at once; turning off fades it from its present value to 1 while the band keeps moving. The fade
// is stopped first so that it cannot overwrite the new cover. There is no check for an unchanged
// value, so a repeated call with false restarts the fade.
void ShimmerState::setActive(bool active)
{
    m_active = active;
    if (active) {
        m_fade.stop();
        m_showsHighlight = true;
        m_cover = 0.0;
    } else {
        m_fade.stop();
        m_fade.setStartValue(m_cover);
        m_fade.setEndValue(1.0);
        m_fade.start();
    }
    updateSubscription();
    emit changed();
}

void ShimmerState::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    updateSubscription();
}

// Frames are needed while a band is moving and can be seen. The cover's fade does not depend on
// them, as it signals its own changes.
bool ShimmerState::needsFrames() const
{
    return m_showsHighlight && !ReduceMotion::isOn() && m_onScreen;
}

void ShimmerState::updateSubscription()
{
    if (needsFrames())
        ShimmerTicker::instance().subscribe(this);
    else
        ShimmerTicker::instance().unsubscribe(this);
}

void ShimmerState::tick()
{
    emit changed();
}

// Takes x from the area's leading edge. With width 100 and phase 0.5 the gradient starts at -100,
// so x = 50 gives u = 0.5 and full opacity, and x = 35 gives u = 0.45 and 0.725. At phases 0 and 1
// the band lies wholly outside the area, so the loop restarts without a visible jump.
double ShimmerState::maskAlpha(double x, double width, double phase) const
{
    double highlight = 0.0;
    if (m_showsHighlight) {
        if (ReduceMotion::isOn()) {
            highlight = restingOpacity;
        } else {
            // A gradient 3W wide laid from the leading edge, shifted by 2W (phase - 1); stops
            // 0.45 at 0.4, 1 at 0.5, 0.45 at 0.6.
            const double start = 2 * width * (phase - 1);
            const double u = width > 0 ? (x - start) / (3 * width) : 0;
            if (u <= 0.4 || u >= 0.6)
                highlight = restingOpacity;
            else if (u <= 0.5)
                highlight = restingOpacity + (1 - restingOpacity) * (u - 0.4) / 0.1;
            else
                highlight = 1 - (1 - restingOpacity) * (u - 0.5) / 0.1;
        }
    }
    // The two mask layers composite as ordinary alpha: highlight below, cover above.
    return m_cover + highlight * (1 - m_cover);
}

void ShimmerState::paintMask(QPainter &p, const QRectF &area) const
{
    p.save();
    // Keeps what is already painted and multiplies it by the alpha of the fill; the black itself
    // never shows.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const double w = area.width();
    const double phase = ShimmerTicker::instance().phase();
    if (m_showsHighlight && !ReduceMotion::isOn()) {
        const double start = 2 * w * (phase - 1);
        QLinearGradient g(QPointF(area.left() + start, 0), QPointF(area.left() + start + 3 * w, 0));
        // The curve is straight between these stops, so sampling maskAlpha at them reproduces it
        // across the whole area.
        auto stop = [&](double at) { g.setColorAt(at, QColor::fromRgbF(0, 0, 0, maskAlpha(start + at * 3 * w, w, phase))); };
        stop(0.0);
        stop(0.4);
        stop(0.5);
        stop(0.6);
        stop(1.0);
        p.fillRect(area, g);
    } else {
        // Without a moving band the alpha is the same at every x, so one sample at 0 is enough.
        p.fillRect(area, QColor::fromRgbF(0, 0, 0, maskAlpha(0, w, phase)));
    }
    p.restore();
}

// ---- effect -----------------------------------------------------------------------------

ShimmerEffect::ShimmerEffect(QWidget *target) : QGraphicsEffect(target), m_target(target)
{
    target->installEventFilter(this);
    // The event filter reports later changes only, so the starting visibility is read here.
    m_state.setOnScreen(target->isVisible());
    connect(&m_state, &ShimmerState::changed, this, [this] { update(); });
}

bool ShimmerEffect::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_state.setOnScreen(m_target->isVisible());
    return QGraphicsEffect::eventFilter(watched, event);
}

void ShimmerEffect::draw(QPainter *painter)
{
    if (!m_state.altersContent()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const qreal dpr = source.devicePixelRatio();
    // The mask works in logical units: a pixmap 200 pixels wide at ratio 2 is 100 wide.
    const QSizeF logical = source.size() / dpr;
    QPixmap masked = source;
    {
        // The inner scope ends this painter before the masked pixmap is drawn. Painting on the
        // copy leaves the source pixmap unmasked.
        QPainter p(&masked);
        m_state.paintMask(p, QRectF(QPointF(0, 0), logical));
    }
    painter->drawPixmap(offset, masked);
}

// Can be called repeatedly: an existing shimmer effect is reused. Otherwise a new one is
// installed, and the widget takes ownership of it and deletes any other effect it had.
ShimmerEffect *Shimmer::apply(QWidget *widget, bool isActive)
{
    auto *effect = qobject_cast<ShimmerEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new ShimmerEffect(widget);
        widget->setGraphicsEffect(effect);
        effect->setActive(isActive);  // first appearance, with the initial value
        return effect;
    }
    // The comparison keeps repeated calls with the same value from restarting the fade.
    if (effect->isActive() != isActive)
        effect->setActive(isActive);
    return effect;
}

} // namespace quellix
