#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace quellix {

struct IncidentStatus;

// The few drawing services these screens need (colour tokens, the two text styles, icons by
// name), taken from the design system behind one door.
namespace ViewStyle {

enum class Token {
    contentPrimary,
    contentSecondary,
    contentTertiary,
    contentLink,
    surfacePrimary,
    surfaceSecondary,
    surfaceTertiary,
    strokePrimary,
    tokenRed,
    tokenAmber,
    islandBackground,
    hoverVeil,  // behind a hovered row in the custom look
    white,
};
QColor color(Token token);

// The native look's semantic colours, from the widget's palette.
enum class NativeRole { label, secondaryLabel, tertiaryLabel, link, accent, separator };
QColor nativeColor(NativeRole role, const QWidget *widget = nullptr);
// The colour of a status's icon, by its category.
QColor statusColor(const IncidentStatus &status);

// Tracking by point size: up to 12 gives 0; below 13.5 -0.065; below 15 -0.07; below 20 -0.2;
// below 36 -0.36; else -1.44.
qreal letterSpacing(qreal pointSize);
// Marks a screen's root as drawing in the native look (when `native`), so that the design
// system's parts inside it follow; returns `native`. Call it before making the children.
bool markSurfaceLook(QWidget *root, bool native);
// Inter at the size and weight, tracked for its size.
QFont interFont(qreal size, QFont::Weight weight = QFont::Normal);
// The system font at the size and weight.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// Draws a symbol or asset by name, fitted into `rect`, tinted with `color`; a name the icon set
// lacks draws a dot.
void paintIcon(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);

} // namespace ViewStyle

} // namespace quellix
