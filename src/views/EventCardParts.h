#pragma once

#include "model/Event.h"
#include "views/EventTapRoutes.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

namespace quellix {

class Avatar;

// Building blocks shared by the island's expanded event and hypothesis cards.
namespace EventCardParts {

// The caption of the design system's footer bar (NotificationFooterBar) under a card.
inline const QString footerText = QStringLiteral("You're getting this update because you pinned this incident");

// A 24 pt badge: the actor's avatar (fallback symbol on a circle), a call provider's logo, a
// full-colour icon, or an icon on a tile.
// The avatar is the design system's, which loads the picture and draws the fallback meanwhile.
class Badge final : public QWidget {
public:
    Badge(EventTapRoutes::BadgeKind kind, QString icon, QWidget *parent);
    EventTapRoutes::BadgeKind kind() const { return m_kind; }
    const QString &icon() const { return m_icon; }
    // `avatarURL` is the actor's picture, used by the avatar kind only.
    void set(EventTapRoutes::BadgeKind kind, QString icon, std::optional<QString> avatarURL = std::nullopt);
    Avatar *avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    EventTapRoutes::BadgeKind m_kind;
    QString m_icon;
    Avatar *m_avatar;
};

// A widget whose whole rectangle answers a click (children that do not take the click pass it
// up to it).
class ClickableRow final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The card's trailing "chevron.right" in a 24 pt frame; takes no clicks.
QWidget *makeChevron(QWidget *parent);

// The parts of an expanded card that the event and hypothesis cards share: a clickable row
// (inset 20 at the leading edge, 12 elsewhere) with the badge and the title on one line, the
// body below indented 32 under the title, the chevron at the trailing edge, and the footer
// bar under the row. `card` gets the layout; `badge` and `body` move into the row.
struct Card {
    ClickableRow *row;
    QLabel *title;
};
Card buildCard(QWidget *card, QWidget *badge, QWidget *body, std::function<void()> onClick);

// Opens a route's link through the safe opener.
void openLink(const EventTapRoutes::Route &route);
// A card's click: the detail runs `onView`; a link opens and then runs `onDismiss`.
void follow(const EventTapRoutes::Route &route, const std::function<void()> &onView,
            const std::function<void()> &onDismiss);

} // namespace EventCardParts

} // namespace quellix
