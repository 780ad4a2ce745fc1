#pragma once

#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "design/Spring.h"

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <functional>
#include <memory>

class QPainter;

namespace quellix {

// The switch of the settings rows: a 32 × 18 capsule with a 14-point white knob, blue when on.
// The island palette (`isGlass`) draws the on track in tokenBlue at 0.8 and the off track in
// white at 0.16, with an inner shadow and a fine white border; the native palette draws the
// desktop's accent colour when on, surfaceTertiary when off, and a border only while the row
// around it is hovered.
struct BlueRedToggleStyle {
    bool isGlass = true;
    bool isRowHovered = false;

    static constexpr QSizeF size{32, 18};
    static constexpr qreal knobDiameter = 14;
    // The knob's spring when the value changes.
    static Spring spring() { return {0.3, 0.7}; }

    QColor trackColor(bool isOn, const QPalette &palette) const;
    // Whether a border is drawn around the track, and in which colour.
    bool hasBorder() const { return isGlass || isRowHovered; }
    QColor borderColor() const;

    // Draws the switch centred in `frame`. `knobPosition` runs from 0 (leading, off) to 1
    // (trailing, on) and may overshoot along the spring; the track's colour follows it.
    void paint(QPainter &painter, const QRectF &frame, qreal knobPosition, const QPalette &palette) const;
    void paint(QPainter &painter, const QRectF &frame, bool isOn, const QPalette &palette) const
    {
        paint(painter, frame, isOn ? 1.0 : 0.0, palette);
    }
};

// The knob's place as the value changes: jumps on the first value, springs on each change.
// `onFrame` asks its owner to repaint.
class ToggleKnobMotion {
public:
    explicit ToggleKnobMotion(bool isOn, std::function<void()> onFrame,
                              std::shared_ptr<TimerSource> timers = TimerSource::system());

    void setTimerSource(std::shared_ptr<TimerSource> timers) { m_animation.setTimerSource(std::move(timers)); }
    void setOn(bool on);
    bool isOn() const { return m_on; }
    qreal position() const { return m_position; }
    bool isMoving() const { return m_animation.isRunning(); }

private:
    bool m_on;
    qreal m_position;
    std::function<void()> m_onFrame;
    FrameAnimation m_animation;
};

} // namespace quellix
