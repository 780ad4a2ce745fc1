/*
 * Paints a row with a switch and flips its value on a click. The value and the drawn knob are kept
 * apart: m_on changes at once, while ToggleKnobMotion moves the knob and calls back for a repaint,
 * and paintEvent draws the position it reports. Clicks and callers both go through setOn, but only
 * a click emits toggled.
 */
#include "design/MenuToggleRow.h"

#include "design/BlueRedToggleStyle.h"
#include "design/IconButtons.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quellix {

namespace {
constexpr qreal kToggleIconSize = 16;
constexpr qreal kTogglePadV = 8;
constexpr qreal kTogglePadH = 12;
} // namespace

MenuToggleRow::MenuToggleRow(const QString &icon, const QString &label, bool isOn, qreal iconSpacing, QWidget *parent)
    : HoverRow<LookAware<QWidget>>(parent), m_icon(icon), m_label(label), m_on(isOn), m_iconSpacing(iconSpacing),
      m_knob(std::make_unique<ToggleKnobMotion>(isOn, [this] { update(); }))
{
    setObjectName(QStringLiteral("menuToggleRow"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here because the header only forward-declares ToggleKnobMotion, and unique_ptr needs the
// complete type to delete it.
MenuToggleRow::~MenuToggleRow() = default;

void MenuToggleRow::setOn(bool on)
{
    // Setting the value it already has leaves a knob that is still moving undisturbed.
    if (on == m_on)
        return;
    m_on = on;
    m_knob->setOn(on);
    update();
}

void MenuToggleRow::setSystemImage(bool isSystemImage)
{
    m_system = isSystemImage;
    update();
}

qreal MenuToggleRow::knobPosition() const
{
    return m_knob->position();
}

void MenuToggleRow::setTimerSource(std::shared_ptr<TimerSource> timers)
{
    m_knob->setTimerSource(std::move(timers));
}

QSize MenuToggleRow::sizeHint() const
{
    const QFont font = interFont(13, FontWeight::regular);
    const QSizeF toggle = BlueRedToggleStyle::size;
    const qreal content = std::max<qreal>({kToggleIconSize, Painting::lineHeight(font), toggle.height()});
    // The icon spacing counts twice, after the icon and before the switch: with the default 12 and
    // a label 100 wide this is 164 plus the switch's width.
    const qreal width =
        kTogglePadH + kToggleIconSize + m_iconSpacing + Painting::textWidth(font, m_label) + m_iconSpacing + toggle.width() + kTogglePadH;
    return {int(std::ceil(width)), int(std::ceil(content + 2 * kTogglePadV))};
}

QRectF MenuToggleRow::switchRect() const
{
    const QSizeF size = BlueRedToggleStyle::size;
    return {width() - kTogglePadH - size.width(), (height() - size.height()) / 2, size.width(), size.height()};
}

void MenuToggleRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        Painting::paintHoverVeil(p, rect(), 10);
    // In the menu-bar panel (the native look) the row takes the panel's own text colours and the
    // switch its non-glass form, so it reads on the light fill.
    const bool native = isNative();
    const QRectF icon(kTogglePadH, (height() - kToggleIconSize) / 2, kToggleIconSize, kToggleIconSize);
    AdaptiveIcon::paint(p, icon, m_icon, m_system,
                        native ? Tokens::native(NativeColor::secondaryLabel, palette())
                               : Tokens::color(ColorToken::contentSecondary));
    const QRectF switchFrame = switchRect();
    const qreal textLeft = icon.right() + m_iconSpacing;
    Painting::drawTextLine(p, QRectF(textLeft, 0, switchFrame.left() - m_iconSpacing - textLeft, height()),
                           interFont(13, FontWeight::regular),
                           native ? Tokens::native(NativeColor::label, palette()) : Tokens::color(ColorToken::contentPrimary),
                           m_label);
    // The knob is drawn from its motion, not from m_on, so the frames between the two ends show.
    // The second flag can only be set in the native look.
    BlueRedToggleStyle{!native, native && isHovered()}.paint(p, switchFrame, m_knob->position(), palette());
}
void MenuToggleRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside flips nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The value is set before the signal, so a slot already reads the new isOn(). After a flip to
    // true an owner can call setOn(false) from the slot; setOn emits nothing, so this does not
    // loop.
    setOn(!m_on);
    emit toggled(m_on);
}

} // namespace quellix
