/*
 * Builds a fixed list of prompts in memory and puts a chosen one on a panel. The first four
 * entries of `longTextPrompts` carry an escalation and the last a hypothesis event with its
 * incident; `showIn` picks the view model call by which of the two is set. An entry also lists the
 * button names to look for, so changing its links or flags means changing that list with it. The
 * list is built anew on each call, so a caller may alter its copy.
 */
#pragma once

// Prompts whose service text is long: a long description, a title that is one long word, a
// long incident type with a long lead name, a long incident name, and a long hypothesis. Every
// button of each must stay inside the 400-point panel; the offscreen and the X11 tests share
// them.

#include "menubar/MenuBarController.h"
#include "menubar/MenuBarViewModel.h"
#include "model/Event.h"
#include "model/IncidentRole.h"
#include "model/IncidentRoleAssignment.h"
#include "model/JsonDecode.h"
#include "state/NotificationTestSupport.h"

#include <QJsonObject>
#include <QList>
#include <functional>

namespace quellix::test {

// Either `escalation` or `hypothesis` has to be set: once `escalation` is empty, `showIn` reads
// `hypothesis` without checking it.
struct LongTextPrompt {
    const char *name;
    // An escalation prompt when set, else the hypothesis of `incident`.
    std::optional<Escalation> escalation;
    // Read only for a hypothesis. Escalation entries leave it default-constructed, because their
    // incident sits inside the escalation itself.
    Incident incident;
    std::optional<Event> hypothesis;
    // The accessible names of the prompt's own buttons.
    QStringList buttons;

    // Opens the panel on this prompt, kept open as a notification's click keeps it.
    void showIn(MenuBarController &menuBar) const
    {
        // Opening comes first, so the prompt arrives on a panel that is already visible and
        // persistent.
        menuBar.showPersistent();
        if (escalation)
            menuBar.viewModel()->showEscalationPrompt(*escalation);
        else
            menuBar.viewModel()->showHypothesisPrompt(incident, *hypothesis);
    }
};

// Puts single spaces between the copies and none at the end: 12 copies of an 84-character sentence
// give 12 * 84 + 11 = 1019 characters. A count of zero or less gives an empty string.
inline QString repeatedWords(const QString &sentence, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out.append(sentence);
    return out.join(QLatin1Char(' '));
}

// Goes through the JSON decoder instead of filling an `Event` by hand, so the result has the shape
// that decoding gives. The payload sits in `content` under a key that repeats the value of `type`;
// the two must stay the same.
inline Event hypothesisEvent(const QString &header, const QString &body)
{
    const QJsonObject content{{"investigation_hypothesis_update",
                               QJsonObject{{"summaryVersionId", "v1"}, {"delta", "d"}, {"header", header}, {"body", body}}}};
    const QJsonObject object{{"id", "ev-long"}, {"type", "investigation_hypothesis_update"},
                             {"occurred_at", "2024-05-01T10:00:00Z"}, {"associated_users", QJsonObject()},
                             {"content", content}};
    return json::decodeValue<Event>(object);
}

inline QList<LongTextPrompt> longTextPrompts()
{
    // 67 characters with hyphens but no space, so wrapping at spaces alone cannot shorten it.
    // Doubled with one space between, as in the title below, it makes 135.
    const QString longWord = QStringLiteral("checkout-latency-above-two-seconds-in-every-region-since-the-deploy");
    const QString permalink = QStringLiteral("https://app.example.com/escalations/esc-long");
    QList<LongTextPrompt> out;

    Escalation description = makeEscalation(QStringLiteral("esc-description"));
    description.title = QStringLiteral("Payments webhook failures");
    description.description = repeatedWords(
        QStringLiteral("The payments provider rejects webhook deliveries with a signature error since 14:02."), 12);
    description.canAcknowledge = true;
    description.permalink = permalink;
    out.append({"long description", description, {}, {},
                {QStringLiteral("Unavailable"), QStringLiteral("Acknowledge"), QStringLiteral("Open in browser")}});

    Escalation title = makeEscalation(QStringLiteral("esc-title"));
    title.title = longWord + QStringLiteral(" ") + longWord;
    title.description = QStringLiteral("See ") + longWord;
    title.canAcknowledge = true;
    title.permalink = permalink;
    out.append({"long title of long words", title, {}, {},
                {QStringLiteral("Unavailable"), QStringLiteral("Acknowledge"), QStringLiteral("Open in browser")}});

    Incident typed = makeIncident(QStringLiteral("inc-type"), QStringLiteral("INC-4821"), QStringLiteral("Checkout is down"));
    // The type name is 44 characters without a space, and the lead's long name has to fit beside
    // it in the same prompt.
    typed.incidentType = IncidentType{QStringLiteral("type-1"), QStringLiteral("Customer-facing-payments-degradation-EU")
                                                                   + QStringLiteral("-west")};
    typed.incidentStatus.name = QStringLiteral("investigating");
    typed.slackChannelURL = QStringLiteral("https://example.slack.com/archives/C0123");
    IncidentRoleAssignment lead;
    lead.role.roleType = QStringLiteral("lead");
    lead.assignee = IncidentUser{};
    lead.assignee->name = QStringLiteral("Maximiliane Alexandrina Featherstonehaugh-Cholmondeley");
    typed.incidentRoleAssignments = QList<IncidentRoleAssignment>{lead};
    // The linked incident and `canAcknowledge` together are why the expected button reads
    // "Acknowledge and pin" here, where the two unlinked entries above expect plain "Acknowledge".
    Escalation linkedType = makeEscalation(QStringLiteral("esc-type"));
    linkedType.incident = typed;
    linkedType.canAcknowledge = true;
    out.append({"long incident type and lead", linkedType, {}, {},
                {QStringLiteral("Unavailable"), QStringLiteral("Acknowledge and pin"), QStringLiteral("More actions")}});

    // A linked incident whose name is long words and whose description is long too.
    Incident named = makeIncident(QStringLiteral("inc-name"), QStringLiteral("INC-4822"),
                                  longWord + QStringLiteral(" ") + longWord);
    named.metaSummary = repeatedWords(QStringLiteral("Orders queue behind the payment step and time out."), 10);
    Escalation linkedName = makeEscalation(QStringLiteral("esc-name"));
    linkedName.incident = named;
    // `canAcknowledge` is left as `makeEscalation` gives it, and no acknowledge button is
    // expected: pinning is offered on its own.
    out.append({"long incident name and summary, not acknowledgeable", linkedName, {}, {},
                {QStringLiteral("Unavailable"), QStringLiteral("Pin incident")}});

    // A copy of `typed` keeps its long type, lead and Slack link, the last of which goes with the
    // expected "Open in Slack" button. Only the id differs.
    Incident pinned = typed;
    pinned.id = QStringLiteral("inc-hypothesis");
    // The body becomes seven lines: one bullet that is a single long word, then six ordinary
    // sentences that can wrap.
    QStringList bullets{QStringLiteral("- ") + longWord};
    for (int i = 0; i < 6; ++i)
        bullets.append(QStringLiteral("- Error rates rose in every region after the 14:02 deploy of the webhook "
                                      "signer, and recovered nowhere."));
    out.append({"long hypothesis", std::nullopt, pinned,
                hypothesisEvent(QStringLiteral("The webhook signer's new key ") + longWord,
                                    bullets.join(QLatin1Char('\n'))),
                {QStringLiteral("Close"), QStringLiteral("Open in Slack")}});
    return out;
}

} // namespace quellix::test
