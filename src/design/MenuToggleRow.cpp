#include "design/MenuToggleRow.h"

#include "design/IconLibrary.h"
#include "design/Ornaments.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quellix {

namespace {
constexpr qreal kIconSize = 16;
constexpr qreal kPadV = 8;
constexpr qreal kPadH = 12;
} // namespace

MenuToggleRow::MenuToggleRow(const QString &icon, const QString &label, bool isOn, qreal iconSpacing, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_on(isOn), m_iconSpacing(iconSpacing)
{
    setObjectName(QStringLiteral("menuToggleRow"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuToggleRow::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize MenuToggleRow::sizeHint() const
{
    const QFont font = interFont(13, FontWeight::regular);
    const qreal content = std::max<qreal>({kIconSize, Painting::lineHeight(font), SwitchPainter::size.height()});
    const qreal width = kPadH + kIconSize + m_iconSpacing + Painting::textWidth(font, m_label) + m_iconSpacing +
                        SwitchPainter::size.width() + kPadH;
    return {int(std::ceil(width)), int(std::ceil(content + 2 * kPadV))};
}

QRectF MenuToggleRow::switchRect() const
{
    const QSizeF size = SwitchPainter::size;
    return {width() - kPadH - size.width(), (height() - size.height()) / 2, size.width(), size.height()};
}

void MenuToggleRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered)
        Painting::paintHoverVeil(p, rect(), 10);
    const QRectF icon(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize);
    IconLibrary::paint(p, icon, m_icon, Tokens::color(ColorToken::contentSecondary));
    const QRectF switchFrame = switchRect();
    const qreal textLeft = icon.right() + m_iconSpacing;
    Painting::drawTextLine(p, QRectF(textLeft, 0, switchFrame.left() - m_iconSpacing - textLeft, height()),
                           interFont(13, FontWeight::regular), Tokens::color(ColorToken::contentPrimary), m_label);
    SwitchPainter::paint(p, switchFrame, m_on, false);
}

void MenuToggleRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MenuToggleRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void MenuToggleRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    m_on = !m_on;
    update();
    emit toggled(m_on);
}

} // namespace quellix
