/*
 * Builds the outcome that carries a test notification, and maps each kind of outcome to the dialog
 * text that explains why nothing was sent.
 */
#include "state/TestNotificationOutcome.h"

namespace quellix {

TestNotificationOutcome TestNotificationOutcome::sent(TestNotification notification)
{
    return TestNotificationOutcome(Kind::sent, std::move(notification));
}

std::optional<TestNotificationOutcome::Alert> TestNotificationOutcome::alert() const
{
    switch (m_kind) {
    // A sent test has nothing to explain, so the caller gets no alert.
    case Kind::sent:
        return std::nullopt;
    case Kind::notificationsMuted:
        return Alert{QStringLiteral("Notifications are muted"),
                     QStringLiteral("Unmute notifications from the settings menu to send a test alert.")};
    case Kind::existingEscalationActive:
        return Alert{QStringLiteral("Escalation already showing"),
                     QStringLiteral("Dismiss the active escalation before sending a test alert.")};
    case Kind::systemNotificationsDenied:
        return Alert{QStringLiteral("Desktop notifications are off"),
                     QStringLiteral("You won't see notifications until you enable them for Quellix.")};
    }
    // Each of the four kinds returns inside the switch; this covers a value outside the enum,
    // which also yields no alert.
    return std::nullopt;
}

} // namespace quellix
