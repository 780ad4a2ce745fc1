/*
 * Collects stateless helpers for colours, rounded shapes, text measuring and text direction. The
 * functions that draw save and restore the painter, so callers keep their pen, brush and font.
 */
#include "design/Painting.h"

#include "design/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quellix {

QColor Painting::mix(const QColor &from, const QColor &to, qreal t)
{
    const qreal k = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * k),
                            float(from.greenF() + (to.greenF() - from.greenF()) * k),
                            float(from.blueF() + (to.blueF() - from.blueF()) * k),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * k));
}

// Multiplies instead of setting: a colour at alpha 0.5 with opacity 0.5 ends at 0.25.
QColor Painting::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPainterPath Painting::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // The radius is capped at half the shorter side, so a 40 x 10 rectangle with radius 8 gets 5
    // and becomes a capsule.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

void Painting::paintHoverVeil(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tokens::hoverVeil());
    painter.drawPath(roundedRect(rect, radius));
    painter.restore();
}

qreal Painting::textWidth(const QFont &font, const QString &text)
{
    // Rounded up so that a box of this width holds the text: 41.2 becomes 42.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

qreal Painting::lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

void Painting::drawTextLine(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color,
                            const QString &text, Qt::Alignment horizontal, bool elide)
{
    const QFontMetricsF fm(font);
    // The extra half point keeps a text that just fits from being shortened over a rounding
    // difference.
    const QString shown = elide ? fm.elidedText(text, Qt::ElideRight, rect.width() + 0.5) : text;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    painter.restore();
}

// Resolves a leading or trailing alignment to a physical side. Vertical flags are dropped, an
// absolute alignment or left-to-right text keeps its side, and right-to-left text swaps left and
// right. Centred text is unaffected.
Qt::Alignment Painting::visualAlignment(const QString &text, Qt::Alignment alignment)
{
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if ((alignment & Qt::AlignAbsolute) || !text.isRightToLeft())
        return horizontal & ~Qt::AlignAbsolute;
    if (horizontal & Qt::AlignLeft)
        return (horizontal & ~Qt::AlignLeft) | Qt::AlignRight;
    if (horizontal & Qt::AlignRight)
        return (horizontal & ~Qt::AlignRight) | Qt::AlignLeft;
    return horizontal;
}

QTextOption Painting::paragraphOption(const QString &text, Qt::Alignment alignment)
{
    // The side is already resolved here, so it is marked absolute; otherwise the layout would
    // mirror it a second time for right-to-left text.
    QTextOption option(visualAlignment(text, alignment) | Qt::AlignAbsolute);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace quellix
