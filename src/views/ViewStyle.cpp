#include "views/ViewStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace quellix::ViewStyle {

QColor color(Token token)
{
    // The island is always dark: light content on near-black surfaces.
    switch (token) {
    case Token::contentPrimary: return QColor(255, 255, 255, 242);
    case Token::contentSecondary: return QColor(255, 255, 255, 153);
    case Token::contentTertiary: return QColor(255, 255, 255, 102);
    case Token::contentLink: return QColor(0x6c, 0xa8, 0xff);
    case Token::surfacePrimary: return QColor(255, 255, 255, 20);
    case Token::surfaceSecondary: return QColor(255, 255, 255, 31);
    case Token::surfaceTertiary: return QColor(255, 255, 255, 46);
    case Token::strokePrimary: return QColor(255, 255, 255, 36);
    case Token::tokenRed: return QColor(0xf2, 0x55, 0x4b);
    case Token::tokenAmber: return QColor(0xf5, 0xa5, 0x24);
    case Token::islandBackground: return QColor(0, 0, 0);
    }
    return {};
}

QColor nativeColor(NativeRole role, const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    QColor text = palette.color(QPalette::WindowText);
    switch (role) {
    case NativeRole::label: return text;
    case NativeRole::secondaryLabel: text.setAlphaF(0.6f); return text;
    case NativeRole::tertiaryLabel: text.setAlphaF(0.35f); return text;
    case NativeRole::link: return palette.color(QPalette::Link);
    case NativeRole::accent: return palette.color(QPalette::Highlight);
    }
    return text;
}

qreal letterSpacing(qreal pointSize)
{
    if (!(pointSize > 12))
        return 0;
    if (pointSize < 13.5)
        return -0.065;
    if (pointSize < 15)
        return -0.07;
    if (pointSize < 20)
        return -0.2;
    if (pointSize < 36)
        return -0.36;
    return -1.44;
}

QFont interFont(qreal size, QFont::Weight weight)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing(size));
    return font;
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

namespace {

void chevron(QPainter &p, const QRectF &r, qreal angleDegrees)
{
    p.save();
    p.translate(r.center());
    p.rotate(angleDegrees);
    const qreal s = std::min(r.width(), r.height()) * 0.22;
    QPainterPath path;
    path.moveTo(-s * 0.6, -s * 1.2);
    path.lineTo(s * 0.6, 0);
    path.lineTo(-s * 0.6, s * 1.2);
    p.drawPath(path);
    p.restore();
}

void bars(QPainter &p, const QRectF &r, int filled, const QColor &c)
{
    const qreal w = r.width() / 5.0;
    for (int i = 0; i < 3; ++i) {
        const qreal h = r.height() * (0.35 + 0.25 * i);
        QRectF bar(r.left() + w * (0.5 + i * 1.5), r.bottom() - h - r.height() * 0.1, w, h);
        QColor fill = c;
        if (i >= filled)
            fill.setAlphaF(c.alphaF() * 0.3f);
        p.fillRect(bar, fill);
    }
}

void person(QPainter &p, const QRectF &r, bool filled)
{
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    const QRectF head(c.x() - s * 0.18, r.top() + s * 0.14, s * 0.36, s * 0.36);
    QPainterPath body;
    body.moveTo(c.x() - s * 0.34, r.top() + s * 0.9);
    body.cubicTo(c.x() - s * 0.34, r.top() + s * 0.55, c.x() + s * 0.34, r.top() + s * 0.55, c.x() + s * 0.34,
                 r.top() + s * 0.9);
    body.closeSubpath();
    if (filled) {
        p.setBrush(p.pen().color());
        p.setPen(Qt::NoPen);
    }
    p.drawEllipse(head);
    p.drawPath(body);
}

} // namespace

void paintIcon(QPainter &p, const QString &name, const QRectF &rect, const QColor &c)
{
    if (name.isEmpty())
        return;
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF r(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(c, std::max<qreal>(1.2, side / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF inner = r.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15);

    if (name == QLatin1String("chevron-right") || name == QLatin1String("chevron.right")) {
        chevron(p, r, 0);
    } else if (name == QLatin1String("chevron-down")) {
        chevron(p, r, 90);
    } else if (name == QLatin1String("magnifyingglass")) {
        const QRectF lens(inner.left(), inner.top(), inner.width() * 0.68, inner.height() * 0.68);
        p.drawEllipse(lens);
        p.drawLine(lens.center() + QPointF(lens.width() * 0.36, lens.height() * 0.36), inner.bottomRight());
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(r.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
        p.setPen(QPen(QColor(0, 0, 0, 170), side / 10, Qt::SolidLine, Qt::RoundCap));
        const QRectF x = r.adjusted(side * 0.33, side * 0.33, -side * 0.33, -side * 0.33);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    } else if (name == QLatin1String("minus")) {
        p.drawLine(QPointF(inner.left() + side * 0.1, r.center().y()), QPointF(inner.right() - side * 0.1, r.center().y()));
    } else if (name == QLatin1String("severity-low")) {
        bars(p, inner, 1, c);
    } else if (name == QLatin1String("severity-medium")) {
        bars(p, inner, 2, c);
    } else if (name == QLatin1String("severity-high")) {
        bars(p, inner, 3, c);
    } else if (name == QLatin1String("severity-critical")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(inner, side * 0.15, side * 0.15);
        p.setPen(QPen(QColor(0, 0, 0), side / 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), inner.top() + side * 0.14), QPointF(r.center().x(), r.center().y() + side * 0.06));
        p.drawPoint(QPointF(r.center().x(), inner.bottom() - side * 0.14));
    } else if (name == QLatin1String("severity-unset")) {
        bars(p, inner, 0, c);
    } else if (name == QLatin1String("pin") || name == QLatin1String("unpin")) {
        QPainterPath pin;
        pin.moveTo(r.center().x() - side * 0.2, inner.top());
        pin.lineTo(r.center().x() + side * 0.2, inner.top());
        pin.lineTo(r.center().x() + side * 0.14, r.center().y());
        pin.lineTo(r.center().x() + side * 0.28, r.center().y() + side * 0.08);
        pin.lineTo(r.center().x() - side * 0.28, r.center().y() + side * 0.08);
        pin.lineTo(r.center().x() - side * 0.14, r.center().y());
        pin.closeSubpath();
        p.drawPath(pin);
        p.drawLine(QPointF(r.center().x(), r.center().y() + side * 0.08), QPointF(r.center().x(), inner.bottom()));
        if (name == QLatin1String("unpin"))
            p.drawLine(inner.topLeft(), inner.bottomRight());
    } else if (name == QLatin1String("person.fill")) {
        person(p, r, true);
    } else if (name == QLatin1String("user")) {
        person(p, r, false);
    } else if (name == QLatin1String("type-grid")) {
        const qreal h = inner.width() / 2 - side * 0.05;
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(inner.left() + (i % 2) * (h + side * 0.1), inner.top() + (i / 2) * (h + side * 0.1), h, h),
                              side * 0.06, side * 0.06);
    } else if (name == QLatin1String("quellix-flame")) {
        QPainterPath flame;
        flame.moveTo(r.center().x(), inner.top());
        flame.cubicTo(inner.right() + side * 0.05, r.center().y(), inner.right(), inner.bottom(), r.center().x(), inner.bottom());
        flame.cubicTo(inner.left(), inner.bottom(), inner.left() - side * 0.05, r.center().y(), r.center().x(), inner.top());
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(flame);
    } else if (name.startsWith(QLatin1String("status-"))) {
        const bool done = name == QLatin1String("status-closed") || name == QLatin1String("status-merged")
                          || name == QLatin1String("status-declined") || name == QLatin1String("status-cancelled");
        p.drawEllipse(inner);
        if (!done && name != QLatin1String("status-empty")) {
            p.setBrush(c);
            p.drawPie(inner, 90 * 16, name == QLatin1String("status-triage") ? -90 * 16 : -240 * 16);
        }
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath tri;
        tri.moveTo(r.center().x(), inner.top());
        tri.lineTo(inner.right(), inner.bottom());
        tri.lineTo(inner.left(), inner.bottom());
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(tri);
    } else if (name == QLatin1String("phone.fill") || name == QLatin1String("bell.badge.fill")
               || name == QLatin1String("workflows")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        if (name == QLatin1String("workflows")) {
            p.drawEllipse(QRectF(inner.left(), inner.top(), side * 0.3, side * 0.3));
            p.drawEllipse(QRectF(inner.right() - side * 0.3, inner.bottom() - side * 0.3, side * 0.3, side * 0.3));
            p.setPen(pen);
            p.drawLine(QPointF(inner.left() + side * 0.15, inner.top() + side * 0.3),
                       QPointF(inner.right() - side * 0.15, inner.bottom() - side * 0.3));
        } else {
            p.drawRoundedRect(inner.adjusted(side * 0.05, 0, -side * 0.05, -side * 0.1), side * 0.2, side * 0.2);
        }
    } else {
        // Any other symbol or asset: a neutral dot, so that nothing is blank.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(r.center().x() - side * 0.18, r.center().y() - side * 0.18, side * 0.36, side * 0.36));
    }
    p.restore();
}

} // namespace quellix::ViewStyle
