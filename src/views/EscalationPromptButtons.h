#pragma once

#include "model/Escalation.h"

#include <QList>

namespace quellix {

// The answer buttons of an escalation prompt, leading to trailing.
enum class EscalationPromptButton {
    unavailable,      // "Unavailable", always
    ackAndPinSplit,   // "Acknowledge and pin" with its "More actions" chevron: linked and acknowledgeable
    pinIncident,      // "Pin incident": linked, not acknowledgeable
    openInBrowser,    // "Open in browser": not linked, with a permalink that parses
    acknowledge,      // "Acknowledge": not linked, acknowledgeable
};

QList<EscalationPromptButton> escalationPromptButtons(const Escalation &escalation);

// The paging badge's text: "+<n - 1> paging" for two or more people paged, else none.
std::optional<QString> pagingBadgeText(const Escalation &escalation);

} // namespace quellix
