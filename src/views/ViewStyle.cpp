/*
 * Maps the screens' own colour, font and icon names onto the design system, so that callers need
 * only this namespace. Custom colours come from fixed token lookups, native ones also depend on a
 * palette. Icons are painted straight from the icon library, with a drawn dot as the fallback.
 */
#include "views/ViewStyle.h"

#include "design/IconLibrary.h"
#include "design/Look.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "model/IncidentStatus.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace quellix::ViewStyle {

QColor color(Token token)
{
    switch (token) {
    case Token::contentPrimary: return Tokens::color(ColorToken::contentPrimary);
    case Token::contentSecondary: return Tokens::color(ColorToken::contentSecondary);
    case Token::contentTertiary: return Tokens::color(ColorToken::contentTertiary);
    case Token::contentLink: return Tokens::color(ColorToken::contentLink);
    case Token::surfacePrimary: return Tokens::color(ColorToken::surfacePrimary);
    case Token::surfaceSecondary: return Tokens::color(ColorToken::surfaceSecondary);
    case Token::surfaceTertiary: return Tokens::color(ColorToken::surfaceTertiary);
    case Token::strokePrimary: return Tokens::color(ColorToken::strokePrimary);
    case Token::tokenRed: return Tokens::color(ColorToken::tokenRed);
    case Token::tokenAmber: return Tokens::color(ColorToken::tokenAmber);
    case Token::islandBackground: return Tokens::black();
    case Token::hoverVeil: return Tokens::hoverVeil();
    case Token::white: return Tokens::white();
    }
    // Reached only by a value outside the enumeration; the result is an invalid QColor. The switch
    // has no default, so compilers can warn about an unhandled token.
    return {};
}

QColor nativeColor(NativeRole role, const QWidget *widget)
{
    // Without a widget the application's palette stands in, which misses any palette set on a
    // single widget.
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    switch (role) {
    case NativeRole::label: return Tokens::native(NativeColor::label, palette);
    case NativeRole::secondaryLabel: return Tokens::native(NativeColor::secondaryLabel, palette);
    case NativeRole::tertiaryLabel: return Tokens::native(NativeColor::tertiaryLabel, palette);
    case NativeRole::link: return Tokens::native(NativeColor::systemBlue, palette);
    case NativeRole::accent: return Tokens::native(NativeColor::accent, palette);
    case NativeRole::separator: return Tokens::native(NativeColor::separator, palette);
    }
    return {};
}

QColor statusColor(const IncidentStatus &status)
{
    return Tokens::color(iconColor(status));
}

bool markSurfaceLook(QWidget *root, bool native)
{
    // Only the native look is recorded; passing false leaves the root as it was and does not undo
    // an earlier mark.
    if (native)
        Looks::setSurfaceLook(root, Look::native);
    return native;
}

qreal letterSpacing(qreal pointSize)
{
    // The qualification matters: unqualified, the name would find this very function and recurse
    // without end.
    return quellix::letterSpacing(pointSize);
}

namespace {
FontWeight weightOf(QFont::Weight weight)
{
    // Tested from the heaviest down, so Bold also becomes semibold, and weights below Medium
    // become regular.
    if (weight >= QFont::DemiBold)
        return FontWeight::semibold;
    if (weight >= QFont::Medium)
        return FontWeight::medium;
    return FontWeight::regular;
}
} // namespace

QFont interFont(qreal size, QFont::Weight weight)
{
    return quellix::interFont(size, weightOf(weight));
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    return sfFont(size, weightOf(weight));
}

void paintIcon(QPainter &p, const QString &name, const QRectF &rect, const QColor &c)
{
    // An empty name means no icon and draws nothing, unlike an unknown name, which gets the dot.
    if (name.isEmpty())
        return;
    if (IconLibrary::contains(name)) {
        IconLibrary::paint(p, rect, name, c);
        return;
    }
    // A name the icon set lacks (a call provider's logo): a neutral dot, so nothing is blank.
    const qreal side = std::min(rect.width(), rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The dot's diameter is 0.36 of the shorter side: in a 20 by 10 rectangle it is 3.6 wide and
    // stays centred.
    p.drawEllipse(QRectF(rect.center().x() - side * 0.18, rect.center().y() - side * 0.18, side * 0.36, side * 0.36));
    p.restore();
}

} // namespace quellix::ViewStyle
