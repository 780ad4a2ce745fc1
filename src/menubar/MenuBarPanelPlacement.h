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
        // The screen's full frame; empty when unknown.
        QRectF screen = {};
        // The item is only known as a point: where it was clicked or activated (a tray host on
        // Wayland names no geometry, only the point of its activation call).
        bool atPoint = false;
    };

    // Gap between the item and the panel, and between the panel and the screen's corner.
    static constexpr double kGap = 4;
    // An item known as a point is taken as a tray icon of this size centred on it.
    static constexpr double kPointItemSize = 24;
    // No bar is taller: a point this close to its screen's top edge is in a top bar.
    static constexpr double kTopBarReach = 48;

    // The item's rectangle: the tray's geometry when it reports one, else the pointer position
    // at the click that opened the panel as the item's centre, else none.
    static std::optional<QRectF> itemRect(const std::optional<QRectF> &trayGeometry,
                                          const std::optional<QPointF> &pointerAtClick);

    // The panel's top-left corner. An item in a top bar gets the panel centred under it, its top edge
    // kGap below the item, kept inside the available area horizontally (the left edge wins
    // when the panel is wider). An item is in a top bar when its centre lies at or above the top
    // of its screen's available area, or, for a bar that reserves no room (no window manager,
    // a tray without a strut, where the available area is the whole screen), when the item
    // starts within kGap of the screen's top edge, or, for an item known only as a point (the
    // desktop places no panel and names no item geometry), when the point is within
    // kTopBarReach of the screen's top edge: the panel then opens below the point, as below a
    // tray icon of kPointItemSize centred on it (in a bar that reserves its room, at the bar's
    // lower edge). Any other item, or none, puts the panel in
    // the top-right corner of the preferred screen's available area, kGap in from both edges.
    // Under an item, the panel's top edge is never above the top of the available area (a bar
    // that reserves more room than its item is tall).
    static bool isInTopBar(const Anchor &anchor);
    static QPointF origin(const std::optional<Anchor> &anchor, const QRectF &preferredAvailable, const QSizeF &panel);

    // Where the panel goes and how tall it may be there: its top-left corner (origin() above)
    // and the room from that corner down to kGap above the bottom of the available area it
    // opens in (the item's screen, or the preferred screen for the corner), at least 1. A panel
    // no taller than that stays inside the available area, so no window manager moves it.
    struct Frame {
        QPointF origin;
        double maxHeight = 0;
    };
    static Frame frame(const std::optional<Anchor> &anchor, const QRectF &preferredAvailable, double panelWidth);

    static QPointF topRightOrigin(const QRectF &available, const QSizeF &panel);
};

} // namespace quellix
