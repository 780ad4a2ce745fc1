#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace quellix {

// Where the menu-bar panel opens, in screen coordinates with y growing downwards.
struct MenuBarPanelPlacement {
    // The status item as the panel sees it: its rectangle on screen and the available area of
    // the screen it is on.
    struct Anchor {
        QRectF item;
        QRectF available;
    };

    // Gap between the item and the panel, and between the panel and the screen's corner.
    static constexpr double kGap = 4;

    // The item's rectangle: the tray's geometry when it reports one, else the pointer position
    // at the click that opened the panel as the item's centre, else none.
    static std::optional<QRectF> itemRect(const std::optional<QRectF> &trayGeometry,
                                          const std::optional<QPointF> &pointerAtClick);

    // The panel's top-left corner. An item whose centre lies at or above the top of its
    // screen's available area (in a top bar) gets the panel centred under it, its top edge
    // kGap below the item, kept inside the available area horizontally (the left edge wins
    // when the panel is wider). Any other item, or none, puts the panel in the top-right
    // corner of the preferred screen's available area, kGap in from both edges.
    static QPointF origin(const std::optional<Anchor> &anchor, const QRectF &preferredAvailable, const QSizeF &panel);

    static QPointF topRightOrigin(const QRectF &available, const QSizeF &panel);
};

} // namespace quellix
