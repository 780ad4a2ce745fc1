/*
 * Paints one incident row with a caller's QPainter and supplies the row's height, text, colours
 * and unpin area. Nothing is stored between calls: each function works from its arguments and the
 * shared view style. paint() takes its wording, glyph name and severity colour from the small
 * helpers, while unpinRect() works out the trailing glyph's place on its own and has to stay in
 * step with the insets in paint().
 */
#include "views/IncidentRow.h"

#include "views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quellix {

using namespace ViewStyle;

int IncidentRow::height(bool useNativeStyle)
{
    return useNativeStyle ? 26 : 32;
}

QString IncidentRow::text(const Incident &incident, bool useNativeStyle)
{
    return incident.reference + (useNativeStyle ? QStringLiteral(" ") : QStringLiteral("  ")) + incident.name;
}

QColor IncidentRow::severityColor(const std::optional<Severity> &severity)
{
    // A missing severity and one without a bucketed rank both become 0, which ends in the
    // secondary colour, as do 1 and ranks above 4.
    const qint64 rank = severity && severity->bucketedRank ? *severity->bucketedRank : 0;
    if (rank == 3 || rank == 4)
        return color(Token::tokenRed);
    if (rank == 2)
        return color(Token::tokenAmber);
    return color(Token::contentSecondary);
}

QString IncidentRow::severityIconName(const std::optional<Severity> &severity)
{
    return severity ? severity->iconName() : QStringLiteral("minus");
}

QRect IncidentRow::unpinRect(const QRect &rowRect)
{
    // QRect::right() is left + width - 1, hence the + 1. For a row 300 wide at x = 0 this gives
    // 299 - 12 - 16 + 1 = 272, the left edge paint() reaches through its 12 px inset; changing one
    // alone would part this area from the drawn glyph.
    return QRect(rowRect.right() - 12 - 16 + 1, rowRect.center().y() - 8, 16, 16);
}

void IncidentRow::paint(QPainter &p, const QRect &rect, const Incident &incident, bool isPinning, bool isHovered,
                        bool useNativeStyle, const QWidget *widget)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor white = color(Token::white);
    QRect content;
    if (useNativeStyle) {
        // Menu row: accent highlight while hovered; text and glyphs turn white.
        if (isHovered) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(4, 1, -4, -1), 8, 8);
            p.fillPath(path, nativeColor(NativeRole::accent, widget));
        }
        content = rect.adjusted(12, 4, -12, -4);
    } else {
        if (isHovered) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(4, 0, -4, 0), 10, 10);
            p.fillPath(path, color(Token::hoverVeil));
        }
        content = rect.adjusted(12, 8, -12, -8);
    }
    // Only the native hover fills the row with the accent colour, so only there do the glyphs
    // switch to white.
    const bool glyphHovered = useNativeStyle && isHovered;

    // Severity glyph, 16 × 16.
    const QRect glyph(content.left(), content.center().y() - 8, 16, 16);
    QColor glyphColor;
    if (glyphHovered)
        glyphColor = white;
    else if (!incident.severity)
        glyphColor = useNativeStyle ? nativeColor(NativeRole::tertiaryLabel, widget) : color(Token::contentTertiary);
    else
        glyphColor = severityColor(incident.severity);
    paintIcon(p, severityIconName(incident.severity), glyph, glyphColor);

    // Trailing glyph.
    const QRect trailing(content.right() - 16 + 1, content.center().y() - 8, 16, 16);
    if (useNativeStyle)
        paintIcon(p, QStringLiteral("chevron.right"), trailing.adjusted(2, 2, -2, -2),
                  glyphHovered ? white : nativeColor(NativeRole::secondaryLabel, widget));
    else
        paintIcon(p, isPinning ? QStringLiteral("unpin") : QStringLiteral("chevron-right"), trailing,
                  color(Token::contentTertiary));

    // One line of text between them.
    const QRect textRect(glyph.right() + 1 + 8, content.top(), trailing.left() - 8 - (glyph.right() + 1 + 8),
                         content.height());
    const QFont font = useNativeStyle ? systemFont(13) : interFont(13);
    p.setFont(font);
    p.setPen(useNativeStyle ? (isHovered ? white : nativeColor(NativeRole::label, widget))
                            : color(Token::contentPrimary));
    // The text keeps 8 px from each glyph: in a row 300 wide at x = 0 it runs from 36 to 263, so
    // 228 px. The font measured must be the one set on the painter, or the cut would not fit that
    // width.
    const QString elided = QFontMetrics(font).elidedText(text(incident, useNativeStyle), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    p.restore();
}

} // namespace quellix
