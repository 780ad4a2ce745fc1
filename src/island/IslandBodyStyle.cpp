/*
 * Derives the look of the island body from its state in one pure step. The opened status comes
 * first: once open, pinning, notch and hover no longer matter, and the content only decides the
 * bottom padding.
 */
#include "island/IslandBodyStyle.h"

#include <algorithm>

namespace quellix {

IslandBodyStyle IslandBodyStyle::forState(IslandStatus status, const ContentType &content, bool hasPhysicalNotch,
                                          bool isHovering, QSizeF collapsedSize)
{
    const bool opened = status == IslandStatus::opened;
    IslandBodyStyle style;
    if (opened)
        style.shape.topCornerRadius = 19;
    else if (content.isPinning())
        style.shape.topCornerRadius = 6;
    else
        style.shape.topCornerRadius = hasPhysicalNotch ? 0 : 6;
    style.shape.bottomCornerRadius = opened ? 16 : 14;
    style.strokeOpacity = opened ? 1 : 0;
    style.shadowOpacity = opened ? 0.8 : 0;
    if (!opened && isHovering && !content.isPinning()) {
        style.hoverScaleX = 1.03;
        style.hoverScaleY = 1.1;
    }
    style.horizontalPadding = opened ? 16 : 0;
    style.bottomPadding = opened && !content.hasFooter() ? 12 : 0;
    // A collapsed height of 20 gives a header of 24, while 32 stays 32.
    style.headerHeight = std::max(collapsedSize.height(), 24.0);
    return style;
}

} // namespace quellix
