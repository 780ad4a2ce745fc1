#include "island/IslandDropdownLayout.h"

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
    if (m_alignment == Alignment::leading)
        return m_anchor.left();
    const double inset = m_anchor.right() - size.width();
    // A panel wider than the room left of the anchor's right edge sticks to the leading edge.
    if (!(inset >= 0) || std::isnan(inset))
        return 0;
    return inset;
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
