#pragma once

#include "model/TestNotification.h"

#include <QString>
#include <optional>

namespace quellix {

// The answer to a request for a test notification.
class TestNotificationOutcome {
public:
    enum class Kind { sent, notificationsMuted, existingEscalationActive, systemNotificationsDenied };

    // The text of the dialog shown when the test is not sent.
    struct Alert {
        QString title;
        QString message;
        bool operator==(const Alert &) const = default;
    };

    static TestNotificationOutcome sent(TestNotification notification);
    static TestNotificationOutcome notificationsMuted() { return TestNotificationOutcome(Kind::notificationsMuted); }
    static TestNotificationOutcome existingEscalationActive()
    {
        return TestNotificationOutcome(Kind::existingEscalationActive);
    }
    // Produced by the app's test path when the desktop does not let the app notify.
    static TestNotificationOutcome systemNotificationsDenied()
    {
        return TestNotificationOutcome(Kind::systemNotificationsDenied);
    }

    Kind kind() const { return m_kind; }
    // The text to show; present exactly for `sent`.
    const std::optional<TestNotification> &notification() const { return m_notification; }
    // Empty for `sent`.
    std::optional<Alert> alert() const;

    bool operator==(const TestNotificationOutcome &) const = default;

private:
    explicit TestNotificationOutcome(Kind kind, std::optional<TestNotification> notification = std::nullopt)
        : m_kind(kind), m_notification(std::move(notification))
    {
    }

    Kind m_kind;
    std::optional<TestNotification> m_notification;
};

} // namespace quellix
