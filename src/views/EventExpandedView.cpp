/*
 * Shows one event in the shared card and answers a click on it. The constructor builds the widgets
 * empty and setEvent swaps the stored event, and both then run the same refresh, so a card looks
 * the same whichever way its event arrived. A click is logged and then followed along a route
 * worked out at that moment from the stored event and incident.
 */
#include "views/EventExpandedView.h"

#include "base/AnalyticsEvents.h"
#include "design/ExpandableText.h"
#include "model/MarkdownText.h"
#include "views/EventCardParts.h"
#include "views/EventTapRoutes.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

EventExpandedView::EventExpandedView(Event event, Incident incident, OLogger log, QWidget *parent)
    : QWidget(parent), m_event(std::move(event)), m_incident(std::move(incident)), m_log(std::move(log))
{
    setObjectName(QStringLiteral("event-expanded"));
    // The kind and the empty icon are placeholders that refresh replaces at the end of the
    // constructor.
    m_badge = new EventCardParts::Badge(EventTapRoutes::BadgeKind::tile, QString(), this);
    m_body = new ExpandableText(QString(), 13, FontWeight::regular, color(Token::contentPrimary),
                                color(Token::contentPrimary), 3, 4, false, this);
    const auto card = EventCardParts::buildCard(this, m_badge, m_body, [this] { handleTap(); });
    m_row = card.row;
    m_title = card.title;
    // The shared card lets the title shrink to nothing; this sets a floor.
    m_title->setMinimumWidth(40);
    // The request is answered by changing the flag and the text together, so isExpanded agrees
    // with what the body was told.
    connect(m_body, &ExpandableText::expandRequested, this, [this](bool expanded) {
        m_expanded = expanded;
        m_body->setExpanded(expanded);
    });
    refresh();
}

void EventExpandedView::setEvent(Event event, Incident incident)
{
    // The ids have to be compared before m_event is overwritten. An update of the same event keeps
    // the text as the reader left it.
    if (event.id != m_event.id) {
        m_expanded = false;
        m_body->setExpanded(false);
    }
    m_event = std::move(event);
    m_incident = std::move(incident);
    refresh();
}

void EventExpandedView::refresh()
{
    const auto kind = EventTapRoutes::badgeKind(m_event);
    QString icon;
    switch (kind) {
    case EventTapRoutes::BadgeKind::avatar: icon = m_event.systemIcon(); break;
    case EventTapRoutes::BadgeKind::callProvider:
        icon = EventTapRoutes::callProviderBadgeAsset(m_event.callProvider().value_or(QString()));
        break;
    default: icon = m_event.iconName(); break;
    }
    m_badge->set(kind, icon, m_event.actorAvatarURL());
    const QString title = m_event.personalizedTitle();
    m_title->setText(title);
    m_title->setToolTip(QString());
    const auto detail = m_event.detailText();
    // A missing detail and an empty one are treated alike: the body is hidden and its old text
    // cleared.
    const bool hasBody = detail && !detail->isEmpty();
    m_body->setVisible(hasBody);
    m_body->setText(hasBody ? withMarkdownBullets(*detail) : QString());
}

void EventExpandedView::handleTap()
{
    // Logged before the route is followed, so the record does not depend on what the callbacks do
    // with this card.
    m_log.track(EventNotificationClicked(m_incident.id, m_event.id, m_event.type.rawValue()));
    EventCardParts::follow(EventTapRoutes::eventRoute(m_event, m_incident), onView, onDismiss);
}

} // namespace quellix
