#pragma once

#include "base/LoggerFactory.h"
#include "model/Event.h"
#include "model/Incident.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace quellix {

class ExpandableText;
namespace EventCardParts {
class Badge;
}

// The island's card for a new event of the pinned incident: badge, one-line title, the body
// (three lines, expandable), a chevron, and the footer. A click anywhere on the row reports the
// click, then opens the event's link and calls `onDismiss`, or without a link calls `onView`.
class EventExpandedView final : public QWidget {
    Q_OBJECT

public:
    EventExpandedView(Event event, Incident incident, OLogger log, QWidget *parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void()> onView;

    // Shows another event; a new id starts collapsed.
    void setEvent(Event event, Incident incident);
    bool isExpanded() const { return m_expanded; }

    QLabel *titleLabel() const { return m_title; }
    ExpandableText *body() const { return m_body; }
    EventCardParts::Badge *badge() const { return m_badge; }
    QWidget *contentRow() const { return m_row; }

    void handleTap();

private:
    void refresh();

    Event m_event;
    Incident m_incident;
    OLogger m_log;
    bool m_expanded = false;
    QWidget *m_row;
    EventCardParts::Badge *m_badge;
    QLabel *m_title;
    ExpandableText *m_body;
};

} // namespace quellix
