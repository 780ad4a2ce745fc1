/*
 * Measures and paints a section's header line and its "Load more" line with static functions that
 * keep no state between calls. The caller asks for a height, lays the row out and passes the same
 * look flags to the paint function. Each paint function saves the painter first and restores it
 * last, so its font, pen and transform don't leak into the next row.
 */
#include "views/SectionHeaderRow.h"

#include "views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quellix {

using namespace ViewStyle;

int SectionHeaderRow::headerTopPadding(bool useNativeStyle, bool suppressTopPadding)
{
    if (useNativeStyle)
        return 6;
    return suppressTopPadding ? 0 : 12;
}

int SectionHeaderRow::height(bool useNativeStyle, bool suppressTopPadding)
{
    // Text line of 16 plus the bottom margin of 4 that paint() takes off again. The native look
    // gives 6 + 16 + 4 = 26; the custom look gives 32, or 20 with the top padding suppressed.
    return headerTopPadding(useNativeStyle, suppressTopPadding) + 16 + 4;
}

QString SectionHeaderRow::accessibilityHint(bool isCollapsed)
{
    return isCollapsed ? QStringLiteral("Expands the section") : QStringLiteral("Collapses the section");
}

void SectionHeaderRow::paint(QPainter &p, const QRect &rect, const QString &title, bool isCollapsible,
                             double chevronAngle, bool useNativeStyle, bool suppressTopPadding, const QWidget *widget)
{
    p.save();
    if (!useNativeStyle)
        p.fillRect(rect, color(Token::islandBackground));
    const QRect content = rect.adjusted(12, headerTopPadding(useNativeStyle, suppressTopPadding), -12, -4);
    const QFont font = useNativeStyle ? systemFont(12, QFont::DemiBold) : interFont(12);
    const QColor ink = useNativeStyle ? nativeColor(NativeRole::secondaryLabel, widget) : color(Token::contentTertiary);
    p.setFont(font);
    p.setPen(ink);
    const QFontMetrics metrics(font);
    // Gap and icon width are set aside before the title is elided, so a long title is cut short
    // instead of pushing the chevron out: a content width of 200 leaves 180 for text.
    const int chevronSpace = isCollapsible ? 4 + 16 : 0;
    const QString text = metrics.elidedText(title, Qt::ElideRight, content.width() - chevronSpace);
    const int textWidth = metrics.horizontalAdvance(text);
    p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (isCollapsible) {
        const QRectF chevron(content.left() + textWidth + 4, content.center().y() - 8, 16, 16);
        // The right-pointing chevron turned about its centre.
        p.save();
        // With the origin at the chevron's centre the rotation turns it in place; the icon's
        // rectangle is shifted back by the same amount and spans -8 to 8.
        p.translate(chevron.center());
        p.rotate(chevronAngle);
        paintIcon(p, QStringLiteral("chevron-right"), chevron.translated(-chevron.center()), ink);
        p.restore();
    }
    p.restore();
}

QString LoadMoreSectionButton::label(bool isLoading)
{
    return isLoading ? QStringLiteral("Loading\u2026") : QStringLiteral("Load more");
}

int LoadMoreSectionButton::height(bool useNativeStyle)
{
    return useNativeStyle ? 26 : 31;
}

void LoadMoreSectionButton::paint(QPainter &p, const QRect &rect, bool isLoading, bool isHovered, bool useNativeStyle,
                                  const QWidget *widget)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A loading line ignores clicks, so it shows no hover either.
    const bool hovered = isHovered && !isLoading;
    QColor ink;
    if (useNativeStyle) {
        if (hovered) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(4, 1, -4, -1), 8, 8);
            p.fillPath(path, nativeColor(NativeRole::accent, widget));
        }
        p.setFont(systemFont(13));
        ink = hovered ? color(Token::white) : nativeColor(NativeRole::secondaryLabel, widget);
    } else {
        if (hovered) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect).adjusted(4, 0, -4, 0), 10, 10);
            p.fillPath(path, color(Token::hoverVeil));
        }
        p.setFont(interFont(12, QFont::Medium));
        ink = color(Token::contentSecondary);
    }
    p.setPen(ink);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label(isLoading));
    p.restore();
}

} // namespace quellix
