/*
 * Decides which answers an escalation offers and in what order, and words its paging badge, from
 * the escalation's own fields alone.
 */
#include "views/EscalationPromptButtons.h"

namespace quellix {

QList<EscalationPromptButton> escalationPromptButtons(const Escalation &escalation)
{
    // An unset flag counts as not acknowledgeable.
    const bool canAck = escalation.canAcknowledge.value_or(false);
    QList<EscalationPromptButton> buttons{EscalationPromptButton::unavailable};
    if (escalation.isIncidentLinked()) {
        buttons.append(canAck ? EscalationPromptButton::ackAndPinSplit : EscalationPromptButton::pinIncident);
    } else {
        // With neither a permalink nor the right to acknowledge, unavailable stands alone.
        if (escalation.permalinkURL())
            buttons.append(EscalationPromptButton::openInBrowser);
        if (canAck)
            buttons.append(EscalationPromptButton::acknowledge);
    }
    return buttons;
}

std::optional<QString> pagingBadgeText(const Escalation &escalation)
{
    if (!escalation.currentlyPaging || escalation.currentlyPaging->size() < 2)
        return std::nullopt;
    // Three people paged give "+2 paging".
    return QStringLiteral("+%1 paging").arg(escalation.currentlyPaging->size() - 1);
}

} // namespace quellix
