#pragma once

#include <QRectF>
#include <optional>

namespace quellix {

// Where the filter dropdown hangs under its trigger, in screen coordinates with y growing
// downwards: its left edge on the trigger's, its top 4 points below the trigger, as tall as its
// content within the room left above the screen's bottom margin.
struct MenuBarDropdownPlacement {
    static constexpr double kWidth = 208;
    static constexpr double kMaxHeight = 340;
    static constexpr double kGap = 4;
    static constexpr double kBottomMargin = 16;
    static constexpr double kDefaultContentHeight = 200;

    // The height the dropdown's list may take: the room below its top edge, at most kMaxHeight.
    double maxHeight = 0;
    // The panel's frame; none when there is no room at all (a window cannot be zero high).
    std::optional<QRectF> frame;

    // `panel`: the menu-bar panel's frame; `trigger`: the trigger's frame in the panel's content
    // (top-left origin); `available`: the panel's screen's available area, or an empty rectangle
    // when there is no screen; `contentHeight`: the dropdown's preferred height, if known.
    static MenuBarDropdownPlacement place(const QRectF &panel, const QRectF &trigger, const QRectF &available,
                                          std::optional<double> contentHeight);

    bool operator==(const MenuBarDropdownPlacement &) const = default;
};

} // namespace quellix
