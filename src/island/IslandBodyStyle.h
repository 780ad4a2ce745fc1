#pragma once

#include "island/ContentType.h"
#include "island/NotchGeometry.h"

#include <QSizeF>

namespace quellix {

// How the island's body is drawn for one state: its outline, stroke, shadow, swell under the
// pointer and the paddings around its stack. The root view reads it on every change and
// animates between two of them.
struct IslandBodyStyle {
    NotchShape shape;
    double strokeOpacity = 0;  // the top-to-bottom white gradient outline
    double shadowOpacity = 0;  // black, radius 2
    double hoverScaleX = 1;
    double hoverScaleY = 1;
    double horizontalPadding = 0;
    double bottomPadding = 0;
    double headerHeight = 24;

    bool operator==(const IslandBodyStyle &) const = default;

    // `collapsedSize` is the view model's effective collapsed size.
    static IslandBodyStyle forState(IslandStatus status, const ContentType &content, bool hasPhysicalNotch,
                                    bool isHovering, QSizeF collapsedSize);
};

} // namespace quellix
