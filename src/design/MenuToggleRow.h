#pragma once

#include "base/TimerSource.h"
#include "design/HoverRow.h"
#include "design/Look.h"

#include <QWidget>
#include <memory>

namespace quellix {

class ToggleKnobMotion;

// A settings row of the custom look with a switch: a 16-point icon, the label in Inter 13, a
// flexible space and the switch (the settings toggle style in the island palette); padding 8
// above and below, 12 at the sides; the hover veil (radius 10) and the pointing hand while the
// pointer is over it. A click anywhere on the row flips the value (the switch takes no clicks
// of its own) and reports the new value; the owner may set it back. The knob springs to each
// new value.
class MenuToggleRow : public HoverRow<LookAware<QWidget>> {
    Q_OBJECT
public:
    MenuToggleRow(const QString &icon, const QString &label, bool isOn, qreal iconSpacing = 12,
                  QWidget *parent = nullptr);
    ~MenuToggleRow() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QString label() const { return m_label; }
    QString icon() const { return m_icon; }
    qreal iconSpacing() const { return m_iconSpacing; }
    // The icon names a system symbol rather than an asset (an asset by default).
    void setSystemImage(bool isSystemImage);
    // Where the switch is drawn.
    QRectF switchRect() const;
    qreal knobPosition() const;
    // The knob's motion runs on this timer source (the system's by default).
    void setTimerSource(std::shared_ptr<TimerSource> timers);

    QSize sizeHint() const override;

signals:
    // The user flipped the switch to `on`.
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_icon;
    QString m_label;
    bool m_on;
    qreal m_iconSpacing;
    bool m_system = false;
    std::unique_ptr<ToggleKnobMotion> m_knob;
};

} // namespace quellix
