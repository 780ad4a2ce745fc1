#pragma once

#include "model/Event.h"
#include "model/Incident.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace quellix {

class StyledButton;

// The menu-bar panel's hypothesis prompt in the native look: a fixed source line, the
// hypothesis's header and its whole bulleted body as plain text, and "Close" plus, when the
// incident has a Slack channel, "Open in Slack". Both buttons call `onDismiss`.
class MenuBarHypothesisPromptView final : public QWidget {
    Q_OBJECT

public:
    MenuBarHypothesisPromptView(Incident incident, Event event, std::function<void()> onDismiss,
                                QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    StyledButton *closeButton() const { return m_close; }
    StyledButton *slackButton() const { return m_slack; }

    // The title and body the prompt shows: the decoded hypothesis's header and bulleted body,
    // else the event's concise title and an empty body.
    static QString titleText(const Event &event);
    static QString bodyText(const Event &event);
    // The Slack channel link, when the incident has one that parses.
    static std::optional<QUrl> slackLink(const Incident &incident);

private:
    Incident m_incident;
    Event m_event;
    std::function<void()> m_onDismiss;
    QLabel *m_title;
    QLabel *m_body;
    StyledButton *m_close;
    StyledButton *m_slack = nullptr;
};

} // namespace quellix
