/*
 * Fills the shared card once, in the constructor, from the event's hypothesis, and follows the
 * incident's best link on a click. Nothing updates the card later, so another event needs a new
 * view. An event without hypothesis content still gives a card, with an empty body and the event's
 * concise title.
 */
#include "views/HypothesisExpandedView.h"

#include "views/ClampedText.h"
#include "views/EventCardParts.h"
#include "views/EventTapRoutes.h"
#include "views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

HypothesisExpandedView::HypothesisExpandedView(Event event, Incident incident, QWidget *parent)
    : QWidget(parent), m_event(std::move(event)), m_incident(std::move(incident))
{
    setObjectName(QStringLiteral("hypothesis-expanded"));
    const auto hypothesis = m_event.hypothesisContent();
    m_body = new ClampedText(this);
    m_body->setStyle(systemFont(13), color(Token::contentPrimary), color(Token::contentPrimary), 4);
    m_body->setLineLimit(kBodyLines);
    m_body->setText(hypothesis ? hypothesis->bodyWithBullets() : QString(), ClampedText::Format::inlineMarkdown);
    // The badge is the same for each hypothesis, so it is not kept as a member or set again.
    auto *badge = new EventCardParts::Badge(EventTapRoutes::BadgeKind::fullColourIcon,
                                            QStringLiteral("investigations-avatar"), this);
    const auto card = EventCardParts::buildCard(this, badge, m_body, [this] { handleTap(); });
    m_row = card.row;
    m_title = card.title;
    m_title->setText(hypothesis ? hypothesis->header : m_event.conciseTitle());
}

void HypothesisExpandedView::handleTap()
{
    // The route depends on the incident alone; the event's own link is not consulted here, unlike
    // on the event card.
    EventCardParts::follow(EventTapRoutes::hypothesisRoute(m_incident), onView, onDismiss);
}

} // namespace quellix
