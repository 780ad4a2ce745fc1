/*
 * Draws a toggle switch for any knob position and moves that position over time. ToggleKnobMotion
 * holds the target state and the current position; setOn changes the target at once, then jumps or
 * springs the position and calls the owner back on each step. The owner passes position() to
 * paint, which derives both the track colour and the knob's place from it.
 */
#include "design/BlueRedToggleStyle.h"

#include "design/Painting.h"
#include "design/Shimmer.h"
#include "design/Tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quellix {

namespace {

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

} // namespace

QColor BlueRedToggleStyle::trackColor(bool isOn, const QPalette &palette) const
{
    if (isGlass) {
        if (isOn) {
            QColor blue = Tokens::color(ColorToken::tokenBlue);
            // Multiplies the token's own alpha instead of replacing it: a token at 0.5 ends up at
            // 0.4, an opaque one at 0.8.
            blue.setAlphaF(0.8f * blue.alphaF());
            return blue;
        }
        return Tokens::white(0.16);
    }
    return isOn ? Tokens::native(NativeColor::accent, palette) : Tokens::color(ColorToken::surfaceTertiary);
}

QColor BlueRedToggleStyle::borderColor() const
{
    return Tokens::white(isGlass ? 0.15 : 0.5);
}

void BlueRedToggleStyle::paint(QPainter &p, const QRectF &frame, qreal knobPosition, const QPalette &palette) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                       size.height());
    const QPainterPath trackPath = capsule(track);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::mix(trackColor(false, palette), trackColor(true, palette), knobPosition));
    p.drawPath(trackPath);

    if (isGlass) {
        // Inner shadow: a dark crescent along the top edge, where the track moved down by one
        // point no longer covers it.
        p.setBrush(Tokens::black(0.2));
        p.drawPath(trackPath.subtracted(capsule(track.translated(0, 1))));
    }
    if (hasBorder()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(borderColor(), 0.5));
        // Inset by half the 0.5 pen width, so the stroke's outer edge lies on the track's edge.
        p.drawPath(capsule(track.adjusted(0.25, 0.25, -0.25, -0.25)));
        p.setPen(Qt::NoPen);
    }

    // With an 18-high track and a 14-point knob the inset is 2 and the travel 32 - 4 - 14 = 14, so
    // the knob's left edge runs from 2 to 16 and its right edge stops 2 short of the end.
    const qreal inset = (size.height() - knobDiameter) / 2;
    const qreal travel = size.width() - 2 * inset - knobDiameter;
    const QRectF knob(track.left() + inset + travel * knobPosition, track.top() + inset, knobDiameter, knobDiameter);
    // Drop shadow one point below, slightly spread.
    p.setBrush(Tokens::black(0.12));
    p.drawEllipse(knob.translated(0, 1).adjusted(-0.75, -0.75, 0.75, 0.75));
    p.setBrush(Tokens::black(0.2));
    p.drawEllipse(knob.translated(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    p.restore();
}

ToggleKnobMotion::ToggleKnobMotion(bool isOn, std::function<void()> onFrame, std::shared_ptr<TimerSource> timers)
    : m_on(isOn), m_position(isOn ? 1 : 0), m_onFrame(std::move(onFrame)), m_animation(std::move(timers))
{
}

void ToggleKnobMotion::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    if (ReduceMotion::isOn()) {
        // Stopped before the jump, so that no later frame moves the knob away from its end
        // position.
        m_animation.stop();
        m_position = on ? 1 : 0;
        if (m_onFrame)
            m_onFrame();
        return;
    }
    // Starts from where the knob is now, so a reversal midway does not jump: turned off at 0.6,
    // progress 0.5 gives 0.3, and an overshoot to 1.1 gives -0.06.
    const qreal from = m_position;
    const qreal to = on ? 1 : 0;
    const Spring spring = BlueRedToggleStyle::spring();
    m_animation.start(spring.settlingDuration(), spring.easingCurve(), [this, from, to](double progress) {
        m_position = from + (to - from) * progress;
        if (m_onFrame)
            m_onFrame();
    });
}

} // namespace quellix
