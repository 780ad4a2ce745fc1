/*
 * Lays out and paints a one-line button row from right to left: the chevron is placed from the
 * row's right edge, the badge from the chevron, and the label takes what is left beside the icon.
 * The three rect methods build on one another and paintEvent draws into them, so a change of
 * spacing in one moves its neighbours too. No geometry is cached; each rect is worked out from the
 * current size and badge.
 */
#include "design/MenuRow.h"

#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QPainter>

#include <cmath>

namespace quellix {

namespace {
constexpr qreal kIconSize = 16;
constexpr qreal kRowSpacing = 12;
constexpr qreal kPadV = 8;
constexpr qreal kPadH = 12;
constexpr qreal kChevronPoints = 11;

QFont labelFont()
{
    return interFont(13, FontWeight::regular);
}
QFont badgeFont()
{
    return interFont(12, FontWeight::regular);
}
} // namespace

MenuRow::MenuRow(const QString &icon, const QString &label, std::function<void()> action, bool isDestructive,
                 bool isSystemImage, const std::optional<QString> &badge, bool showChevron, QWidget *parent)
    : HoverRow<QAbstractButton>(parent), m_icon(icon), m_label(label), m_destructive(isDestructive), m_system(isSystemImage),
      m_badge(badge), m_chevron(showChevron), m_action(std::move(action))
{
    setObjectName(QStringLiteral("menuRow"));
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A release inside the row makes QAbstractButton emit clicked. The check is needed because
    // calling an empty std::function throws std::bad_function_call.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void MenuRow::setBadge(const std::optional<QString> &badge)
{
    // No badge and an empty string are different values here: an empty string still counts as a
    // badge and keeps its 12-point gap.
    if (badge == m_badge)
        return;
    m_badge = badge;
    // The badge's width is part of sizeHint, so the layout has to ask for it again; a repaint
    // alone would keep the old size.
    updateGeometry();
    update();
}

QSize MenuRow::sizeHint() const
{
    // With a label 80 wide, a badge 30 wide and a chevron: 52 + 80, then 12 + 30, then 12 + 11,
    // gives 197.
    qreal width = kPadH + kIconSize + kRowSpacing + Painting::textWidth(labelFont(), m_label) + kPadH;
    if (m_badge)
        width += kRowSpacing + Painting::textWidth(badgeFont(), *m_badge);
    if (m_chevron)
        width += kRowSpacing + kChevronPoints;
    const qreal content = std::max<qreal>(kIconSize, Painting::lineHeight(labelFont()));
    return {int(std::ceil(width)), int(std::ceil(content + 2 * kPadV))};
}

QSize MenuRow::minimumSizeHint() const
{
    return {int(2 * kPadH + kIconSize), sizeHint().height()};
}

QRectF MenuRow::chevronRect() const
{
    if (!m_chevron)
        return {};
    return {width() - kPadH - kChevronPoints, 0, kChevronPoints, qreal(height())};
}

QRectF MenuRow::badgeRect() const
{
    if (!m_badge)
        return {};
    const qreal right = m_chevron ? chevronRect().left() - kRowSpacing : width() - kPadH;
    const qreal w = Painting::textWidth(badgeFont(), *m_badge);
    return {right - w, 0, w, qreal(height())};
}

QRectF MenuRow::labelRect() const
{
    const qreal left = kPadH + kIconSize + kRowSpacing;
    qreal right = width() - kPadH;
    if (m_badge)
        right = badgeRect().left() - kRowSpacing;
    else if (m_chevron)
        right = chevronRect().left() - kRowSpacing;
    // In a row 300 wide with a chevron and a badge 30 wide, the chevron starts at 277, the badge
    // at 235 and the label runs from 40 to 223. In a row too narrow for them the width stops at 0
    // instead of going negative.
    return {left, 0, std::max<qreal>(0, right - left), qreal(height())};
}

void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        Painting::paintHoverVeil(p, rect(), 10);
    AdaptiveIcon::paint(p, QRectF(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize), m_icon, m_system,
                        Tokens::color(ColorToken::contentSecondary));
    Painting::drawTextLine(p, labelRect(), labelFont(), Tokens::color(ColorToken::contentPrimary), m_label);
    const QColor tertiary = Tokens::color(ColorToken::contentTertiary);
    if (m_badge)
        Painting::drawTextLine(p, badgeRect(), badgeFont(), tertiary, *m_badge, Qt::AlignLeft, false);
    if (m_chevron)
        IconLibrary::paintSymbol(p, chevronRect(), QStringLiteral("chevron.right"), kChevronPoints, tertiary);
}





} // namespace quellix
