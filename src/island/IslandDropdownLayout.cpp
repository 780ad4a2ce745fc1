#include "island/IslandDropdownLayout.h"

#include <algorithm>
#include <cmath>

namespace quellix {

IslandDropdownLayout::IslandDropdownLayout(QRectF anchor, Alignment alignment, double gap,
                                           std::function<void(QRectF)> onFrameChange)
    : m_anchor(anchor)
    , m_alignment(alignment)
    , m_gap(gap)
    , m_onFrameChange(std::move(onFrameChange))
{
}

double IslandDropdownLayout::leadingInset(QSizeF size) const
{
    double inset = m_alignment == Alignment::leading ? m_anchor.left() : m_anchor.right() - size.width();
    if (std::isnan(inset))
        inset = 0;
    if (m_bounds) {
        // Inside the island: a panel under a control near the right edge ends at that edge.
        inset = std::min(inset, m_bounds->second - size.width());
        return std::max(inset, m_bounds->first);
    }
    // A panel wider than the room left of the anchor's right edge sticks to the leading edge.
    if (m_alignment == Alignment::trailing && !(inset >= 0))
        return 0;
    return inset;
}

void IslandDropdownLayout::setHorizontalBounds(std::optional<std::pair<double, double>> bounds)
{
    m_bounds = bounds;
}

bool IslandDropdownLayout::isVisible() const
{
    return !(m_alignment == Alignment::trailing && m_measuredSize.width() == 0 && m_measuredSize.height() == 0);
}

void IslandDropdownLayout::update(QSizeF size)
{
    if (size.width() != m_measuredSize.width() || size.height() != m_measuredSize.height())
        m_measuredSize = size;
    if (m_onFrameChange)
        m_onFrameChange(QRectF(leadingInset(size), topInset(), size.width(), size.height()));
}

void IslandDropdownLayout::setAnchor(QRectF anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    update(m_measuredSize);
}

} // namespace quellix
