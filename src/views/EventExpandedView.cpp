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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new EventCardParts::ClickableRow(this);
    row->onClick = [this] { handleTap(); };
    row->setCursor(Qt::PointingHandCursor);
    m_row = row;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(20, 12, 12, 12);
    rowLayout->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_badge = new EventCardParts::Badge(EventTapRoutes::BadgeKind::tile, QString(), row);
    m_title = new QLabel(row);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(14, QFont::Medium));
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, color(Token::contentPrimary));
    m_title->setPalette(tp);
    m_title->setMinimumWidth(40);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_badge);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_body = new ExpandableText(QString(), 13, FontWeight::regular, color(Token::contentPrimary),
                                color(Token::contentPrimary), 3, 4, false, row);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(32, 0, 0, 0);
    bodyRow->addWidget(m_body);
    column->addLayout(bodyRow);
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(EventCardParts::makeChevron(row), 0, Qt::AlignTop);
    connect(m_body, &ExpandableText::expandRequested, this, [this](bool expanded) {
        m_expanded = expanded;
        m_body->setExpanded(expanded);
    });

    layout->addWidget(row);
    layout->addWidget(EventCardParts::makeFooter(this));
    refresh();
}

void EventExpandedView::setEvent(Event event, Incident incident)
{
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
    const bool hasBody = detail && !detail->isEmpty();
    m_body->setVisible(hasBody);
    m_body->setText(hasBody ? withMarkdownBullets(*detail) : QString());
}

void EventExpandedView::handleTap()
{
    m_log.track(EventNotificationClicked(m_incident.id, m_event.id, m_event.type.rawValue()));
    const auto route = EventTapRoutes::eventRoute(m_event, m_incident);
    if (route.kind == EventTapRoutes::Route::Kind::showDetail) {
        if (onView)
            onView();
        return;
    }
    EventCardParts::openLink(route);
    if (onDismiss)
        onDismiss();
}

} // namespace quellix
