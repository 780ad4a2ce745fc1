#include "design/MenuRow.h"

#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QFontMetricsF>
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
    : HoverRow<LookAware<QAbstractButton>>(parent), m_icon(icon), m_label(label), m_destructive(isDestructive), m_system(isSystemImage),
      m_badge(badge), m_chevron(showChevron), m_action(std::move(action))
{
    setObjectName(QStringLiteral("menuRow"));
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void MenuRow::setBadge(const std::optional<QString> &badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    updateGeometry();
    update();
}

QSize MenuRow::sizeHint() const
{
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

qreal MenuRow::trailingEdge() const
{
    return m_chevron ? chevronRect().left() - kRowSpacing : width() - kPadH;
}

QRectF MenuRow::badgeRect() const
{
    if (!m_badge)
        return {};
    // The title keeps its width; the badge takes what is left, down to nothing.
    const qreal titleEnd = kPadH + kIconSize + kRowSpacing + Painting::textWidth(labelFont(), m_label);
    const qreal room = std::max<qreal>(0, trailingEdge() - titleEnd - kRowSpacing);
    const qreal w = std::min(Painting::textWidth(badgeFont(), *m_badge), room);
    return {trailingEdge() - w, 0, w, qreal(height())};
}

QString MenuRow::shownBadge() const
{
    if (!m_badge)
        return {};
    const qreal room = badgeRect().width();
    if (room + 0.5 >= Painting::textWidth(badgeFont(), *m_badge))
        return *m_badge;
    // A long folder keeps both of its ends.
    return QFontMetricsF(badgeFont()).elidedText(*m_badge, Qt::ElideMiddle, room);
}

QRectF MenuRow::labelRect() const
{
    const qreal left = kPadH + kIconSize + kRowSpacing;
    qreal right = trailingEdge();
    if (m_badge && badgeRect().width() > 0)
        right = badgeRect().left() - kRowSpacing;
    return {left, 0, std::max<qreal>(0, right - left), qreal(height())};
}

void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        Painting::paintHoverVeil(p, rect(), 10);
    // A page both surfaces show (the update settings) takes the menu-bar panel's own text
    // colours there, so it reads on the panel's light fill.
    const bool native = isNative();
    AdaptiveIcon::paint(p, QRectF(kPadH, (height() - kIconSize) / 2, kIconSize, kIconSize), m_icon, m_system,
                        native ? Tokens::native(NativeColor::secondaryLabel, palette())
                               : Tokens::color(ColorToken::contentSecondary));
    Painting::drawTextLine(p, labelRect(), labelFont(),
                           native ? Tokens::native(NativeColor::label, palette())
                                  : Tokens::color(ColorToken::contentPrimary),
                           m_label);
    const QColor tertiary = native ? Tokens::native(NativeColor::tertiaryLabel, palette())
                                   : Tokens::color(ColorToken::contentTertiary);
    if (const QString badge = shownBadge(); !badge.isEmpty())
        Painting::drawTextLine(p, badgeRect(), badgeFont(), tertiary, badge, Qt::AlignLeft, false);
    if (m_chevron)
        IconLibrary::paintSymbol(p, chevronRect(), QStringLiteral("chevron.right"), kChevronPoints, tertiary);
}





} // namespace quellix
