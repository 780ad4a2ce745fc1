#pragma once

#include "model/Event.h"
#include "model/Incident.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace quellix {

class ClampedText;

// The island's card for an update of the investigation's hypothesis: the investigation's
// avatar, the hypothesis header as title, up to six lines of the bulleted body, a chevron and
// the footer. A click anywhere on it opens the incident's Slack channel, else its page (then
// `onDismiss`), else calls `onView`.
class HypothesisExpandedView final : public QWidget {
    Q_OBJECT

public:
    HypothesisExpandedView(Event event, Incident incident, QWidget *parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void()> onView;

    QLabel *titleLabel() const { return m_title; }
    ClampedText *body() const { return m_body; }
    QWidget *contentRow() const { return m_row; }

    void handleTap();

    static constexpr int kBodyLines = 6;

private:
    Event m_event;
    Incident m_incident;
    QWidget *m_row;
    QLabel *m_title;
    ClampedText *m_body;
};

} // namespace quellix
