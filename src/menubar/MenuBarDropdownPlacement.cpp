/*
 * Adds the trigger's offset to the panel's origin to get a screen position, then fits the height
 * to the room below it.
 */
#include "menubar/MenuBarDropdownPlacement.h"

#include <algorithm>

namespace quellix {

MenuBarDropdownPlacement MenuBarDropdownPlacement::place(const QRectF &panel, const QRectF &trigger,
                                                         const QRectF &available, std::optional<double> contentHeight)
{
    const double x = panel.left() + trigger.left();
    const double top = panel.top() + trigger.bottom() + kGap;
    const double room = std::max(0.0, available.bottom() - top - kBottomMargin);
    MenuBarDropdownPlacement placement;
    placement.maxHeight = std::min(kMaxHeight, room);
    // With 100 of room, a content height of 0 gives 1 and an unknown one gives 100; without room
    // the height is 0 and no frame is set.
    const double height = std::min(placement.maxHeight, std::max(1.0, contentHeight.value_or(kDefaultContentHeight)));
    if (height > 0)
        placement.frame = QRectF(x, top, kWidth, height);
    return placement;
}

} // namespace quellix
