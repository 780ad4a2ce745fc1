/*
 * Lays out the clickable card that both expanded views fill in, and carries out the route a click
 * resolves to. buildCard takes a badge and a body from its caller, creates the title and chevron
 * itself, and returns the row and title so the caller can set the text afterwards. A left click
 * released inside the row runs the callback given to buildCard; in both views that leads to
 * follow, which either runs the view's own callback or opens a link. Badge paints itself from a
 * kind and an icon, except for avatars, which its child widget draws.
 */
#include "views/EventCardParts.h"

#include "base/SafeURL.h"
#include "design/Avatar.h"
#include "design/Ornaments.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quellix::EventCardParts {

using namespace ViewStyle;

Badge::Badge(EventTapRoutes::BadgeKind kind, QString icon, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_icon(std::move(icon)),
      m_avatar(new Avatar(std::nullopt, m_icon, 24, color(Token::surfaceTertiary), color(Token::white), this))
{
    setFixedSize(24, 24);
    m_avatar->setVisible(m_kind == EventTapRoutes::BadgeKind::avatar);
}

void Badge::set(EventTapRoutes::BadgeKind kind, QString icon, std::optional<QString> avatarURL)
{
    const bool isAvatar = kind == EventTapRoutes::BadgeKind::avatar;
    // The URL is dropped for the other kinds, so the hidden avatar does not hold on to an earlier
    // actor's picture.
    m_avatar->setAvatarURL(isAvatar ? avatarURL : std::nullopt);
    m_avatar->setFallbackIcon(icon);
    m_avatar->setVisible(isAvatar);
    // Painting here depends on the kind and icon alone. The avatar calls stay ahead of this return
    // because a new picture can arrive while both are unchanged.
    if (kind == m_kind && icon == m_icon)
        return;
    m_kind = kind;
    m_icon = std::move(icon);
    update();
}

void Badge::paintEvent(QPaintEvent *)
{
    using Kind = EventTapRoutes::BadgeKind;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    switch (m_kind) {
    case Kind::avatar:
        break;  // the avatar child draws it
    case Kind::callProvider:
        paintIcon(p, m_icon, r, color(Token::contentPrimary));
        break;
    case Kind::fullColourIcon: {
        QPainterPath tile;
        tile.addRoundedRect(r, 6, 6);
        p.fillPath(tile, color(Token::surfaceTertiary));
        // Four off each side of the 24 square leaves a 16 by 16 icon, the same size as on the
        // plain tile.
        paintIcon(p, m_icon, r.adjusted(4, 4, -4, -4), color(Token::contentPrimary));
        break;
    }
    case Kind::tile: {
        QPainterPath tile;
        // A stroke is centred on its path, so half of the 0.5 pen falls outside it. The 0.25 inset
        // puts that outer edge exactly on the widget's bounds instead of clipping it.
        tile.addRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        p.fillPath(tile, color(Token::surfaceSecondary));
        paintIcon(p, m_icon, QRectF(4, 4, 16, 16), color(Token::contentPrimary));
        p.setPen(QPen(color(Token::strokePrimary), 0.5));
        p.drawPath(tile);
        break;
    }
    }
}

void ClickableRow::mousePressEvent(QMouseEvent *event)
{
    // QWidget's own handler ignores a press, which would then travel on to the parent; accepting
    // it ends it at the row.
    event->accept();
}

void ClickableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending mouse events to the pressed widget, so the release can land elsewhere:
    // dragging off the row before letting go cancels the click. An empty onClick is skipped
    // because calling it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

namespace {
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, QStringLiteral("chevron.right"), QRectF(6, 6, 12, 12), color(Token::contentTertiary));
    }
};
} // namespace

QWidget *makeChevron(QWidget *parent)
{
    return new Chevron(parent);
}

Card buildCard(QWidget *card, QWidget *badge, QWidget *body, std::function<void()> onClick)
{
    // The card must not have a layout yet, since Qt refuses to install a second one.
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new ClickableRow(card);
    row->onClick = std::move(onClick);
    row->setCursor(Qt::PointingHandCursor);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(20, 12, 12, 12);
    rowLayout->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(row);
    title->setTextFormat(Qt::PlainText);
    title->setFont(systemFont(14, QFont::Medium));
    // Ignored drops the text's own width from the layout, so a long title cannot widen the card;
    // the stretch of 1 below gives it whatever the badge leaves.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, color(Token::contentPrimary));
    title->setPalette(tp);
    header->addWidget(badge);
    header->addWidget(title, 1);
    column->addLayout(header);
    auto *bodyRow = new QHBoxLayout;
    // The badge's 24 plus the header spacing of 8 gives 32, so the body starts right under the
    // title. Change these together.
    bodyRow->setContentsMargins(32, 0, 0, 0);
    bodyRow->addWidget(body);
    column->addLayout(bodyRow);
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(makeChevron(row), 0, Qt::AlignTop);

    layout->addWidget(row);
    layout->addWidget(new NotificationFooterBar(footerText, card));
    return {row, title};
}

void openLink(const EventTapRoutes::Route &route)
{
    switch (route.kind) {
    case EventTapRoutes::Route::Kind::openSlackChannel:
        SafeURL::openSlackChannel(route.url);
        break;
    case EventTapRoutes::Route::Kind::openWeb:
        SafeURL::openWeb(route.url);
        break;
    // A detail route has no URL to open, and follow handles it before calling this function.
    case EventTapRoutes::Route::Kind::showDetail:
        break;
    }
}

void follow(const EventTapRoutes::Route &route, const std::function<void()> &onView,
            const std::function<void()> &onDismiss)
{
    if (route.kind == EventTapRoutes::Route::Kind::showDetail) {
        if (onView)
            onView();
        return;
    }
    openLink(route);
    if (onDismiss)
        onDismiss();
}

} // namespace quellix::EventCardParts
