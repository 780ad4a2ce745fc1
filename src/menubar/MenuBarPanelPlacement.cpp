#include "menubar/MenuBarPanelPlacement.h"

#include <algorithm>

namespace quellix {

std::optional<QRectF> MenuBarPanelPlacement::itemRect(const std::optional<QRectF> &trayGeometry,
                                                      const std::optional<QPointF> &pointerAtClick)
{
    if (trayGeometry && trayGeometry->isValid())
        return trayGeometry;
    if (pointerAtClick)
        return QRectF(*pointerAtClick, QSizeF(0, 0));
    return std::nullopt;
}

bool MenuBarPanelPlacement::isInTopBar(const Anchor &anchor)
{
    if (anchor.item.center().y() <= anchor.available.top())
        return true;
    if (anchor.atPoint && !anchor.screen.isEmpty() && anchor.item.center().y() <= anchor.screen.top() + kTopBarReach)
        return true;
    return !anchor.screen.isEmpty() && anchor.item.top() <= anchor.screen.top() + kGap;
}

QPointF MenuBarPanelPlacement::origin(const std::optional<Anchor> &anchor, const QRectF &preferredAvailable,
                                      const QSizeF &panel)
{
    if (!anchor || !isInTopBar(*anchor))
        return topRightOrigin(preferredAvailable, panel);
    const QRectF &v = anchor->available;
    // A point inside a bar that reserves its room hangs the panel from the bar's lower edge; in
    // a bar that reserves none, from below a tray icon centred on the point.
    const bool iconAtPoint = anchor->atPoint && anchor->item.center().y() > v.top();
    const QRectF b = iconAtPoint ? QRectF(anchor->item.center() - QPointF(kPointItemSize / 2, kPointItemSize / 2),
                                          QSizeF(kPointItemSize, kPointItemSize))
                                 : anchor->item;
    const double w = panel.width();
    // Not std::clamp: the left edge must win when the panel is wider than the screen.
    const double x = std::max(v.left(), std::min(v.right() - w, b.center().x() - w / 2));
    return {x, std::max(v.top(), b.bottom() + kGap)};
}

MenuBarPanelPlacement::Frame MenuBarPanelPlacement::frame(const std::optional<Anchor> &anchor,
                                                           const QRectF &preferredAvailable, double panelWidth)
{
    const QRectF &area = anchor && isInTopBar(*anchor) ? anchor->available : preferredAvailable;
    const QPointF corner = origin(anchor, preferredAvailable, QSizeF(panelWidth, 0));
    return {corner, std::max(1.0, area.bottom() - corner.y() - kGap)};
}

QPointF MenuBarPanelPlacement::topRightOrigin(const QRectF &available, const QSizeF &panel)
{
    return {available.right() - panel.width() - kGap, available.top() + kGap};
}

} // namespace quellix
