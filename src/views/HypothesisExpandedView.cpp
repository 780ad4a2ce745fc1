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
    header->addWidget(new EventCardParts::Badge(EventTapRoutes::BadgeKind::fullColourIcon,
                                                QStringLiteral("investigations-avatar"), row));
    const auto hypothesis = m_event.hypothesisContent();
    m_title = new QLabel(hypothesis ? hypothesis->header : m_event.conciseTitle(), row);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(14, QFont::Medium));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, color(Token::contentPrimary));
    m_title->setPalette(tp);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_body = new ClampedText(row);
    m_body->setStyle(systemFont(13), color(Token::contentPrimary), color(Token::contentPrimary), 4);
    m_body->setLineLimit(kBodyLines, false);
    m_body->setText(hypothesis ? hypothesis->body : QString());
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(32, 0, 0, 0);
    bodyRow->addWidget(m_body);
    column->addLayout(bodyRow);
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(EventCardParts::makeChevron(row), 0, Qt::AlignTop);

    layout->addWidget(row);
    layout->addWidget(EventCardParts::makeFooter(this));
}

void HypothesisExpandedView::handleTap()
{
    const auto route = EventTapRoutes::hypothesisRoute(m_incident);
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
