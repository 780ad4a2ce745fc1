/*
 * Renders a widget through a scale, a sideways shift and an opacity, for use during page changes.
 * The setters store values and request a repaint when something changed; draw then applies them to
 * a fresh picture of the source.
 */
#include "design/PageTransitionEffect.h"

#include <QPainter>

namespace quellix {

PageTransitionEffect::PageTransitionEffect(QObject *parent) : QGraphicsEffect(parent)
{
}

void PageTransitionEffect::setState(double scale, double opacity)
{
    if (scale == m_scale && opacity == m_opacity)
        return;
    m_scale = scale;
    m_opacity = opacity;
    update();
}

void PageTransitionEffect::setHorizontalOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void PageTransitionEffect::draw(QPainter *painter)
{
    if (m_opacity <= 0)
        return;
    // At rest the source is drawn directly, without the detour through a pixmap.
    if (m_scale == 1 && m_opacity == 1 && m_offset == 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF anchor(bounds.center().x(), bounds.top());
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The last call acts on a point first: anchor to the origin, scale, back, then shift. For a
    // page 400 wide at scale 0.5 and shift 20, x = 0 goes to -200, -100, 100 and finally 120.
    QTransform transform;
    transform.translate(m_offset, 0);
    transform.translate(anchor.x(), anchor.y());
    transform.scale(m_scale, m_scale);
    transform.translate(-anchor.x(), -anchor.y());
    // Combined with the painter's existing transform, so the page keeps its place in the window.
    painter->setWorldTransform(transform, true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace quellix
