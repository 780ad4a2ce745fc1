#pragma once

#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>
#include <utility>

namespace quellix {

// Places a dropdown panel under the control that opened it (left-aligned with it, or
// right-aligned to it) and reports the panel's frame after every measurement. Coordinates are
// those of the container the panel is laid out in.
class IslandDropdownLayout {
public:
    enum class Alignment { leading, trailing };

    IslandDropdownLayout(QRectF anchor, Alignment alignment, double gap, std::function<void(QRectF)> onFrameChange);

    // The panel's distance from the container's leading edge for a panel of `size`. Within
    // horizontal bounds (the island's body) a panel that would run past the right bound moves
    // left until it ends there, and never starts left of the left bound.
    double leadingInset(QSizeF size) const;
    // The room the panel must stay in (container coordinates); none: only the leading edge.
    // Used from the next update on.
    void setHorizontalBounds(std::optional<std::pair<double, double>> bounds);
    // The panel's top edge: under the anchor, `gap` below it.
    double topInset() const { return m_anchor.bottom() + m_gap; }
    // A right-aligned panel stays hidden until it has been measured once.
    bool isVisible() const;

    // A new measurement: stored when it differs, and the frame reported in any case.
    void update(QSizeF size);
    // The control moved: the frame is reported again with the current size.
    void setAnchor(QRectF anchor);

    QSizeF measuredSize() const { return m_measuredSize; }
    QRectF anchor() const { return m_anchor; }

private:
    QRectF m_anchor;
    Alignment m_alignment;
    double m_gap;
    std::function<void(QRectF)> m_onFrameChange;
    QSizeF m_measuredSize{0, 0};
    std::optional<std::pair<double, double>> m_bounds;
};

} // namespace quellix
