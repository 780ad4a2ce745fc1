/*
 * Paints the wizard's header tile and picks what goes on it from a small icon description.
 * Replacing the description only needs a repaint, because the widget's size does not depend on it.
 */
#include "design/OnboardingHeaderIcon.h"

#include "base/Constants.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"

#include <QPainter>

namespace quellix {

OnboardingHeaderIcon::OnboardingHeaderIcon(Icon icon, QWidget *parent) : QWidget(parent), m_icon(std::move(icon))
{
    setObjectName(QStringLiteral("onboardingHeaderIcon"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingHeaderIcon::setIcon(Icon icon)
{
    m_icon = std::move(icon);
    update();
}

// The app icon flag wins over both names, and a system symbol wins over an image name.
QString OnboardingHeaderIcon::drawnName() const
{
    if (m_icon.useAppIcon)
        return QStringLiteral("app-icon-warning");
    return m_icon.systemIcon.isEmpty() ? m_icon.icon : m_icon.systemIcon;
}

void OnboardingHeaderIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred sideways but kept at the top, so extra height becomes space below. A width of 100
    // puts the tile at x = 26.
    const QRectF tile((width() - side) / 2.0, 0, side, side);
    if (m_icon.useAppIcon) {
        // The app's mark on its own rounded ground.
        p.setPen(Qt::NoPen);
        p.setBrush(Constants::Onboarding::iconGradient());
        p.drawPath(Painting::roundedRect(tile, 12));
        // An inset of 10 on each side leaves the mark 28 x 28, a little larger than the 24 x 24
        // glyph of the other case.
        IconLibrary::paint(p, tile.adjusted(10, 10, -10, -10), drawnName(), Qt::white);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Constants::Onboarding::iconGradient());
    p.drawPath(Painting::roundedRect(tile, 12));
    const QRectF glyph(tile.center().x() - 12, tile.center().y() - 12, 24, 24);
    IconLibrary::paint(p, glyph, drawnName(), Qt::white);
}

} // namespace quellix
