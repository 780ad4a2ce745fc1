#pragma once

#include <QString>

namespace quellix {

// The answers the tool records for an escalation; the raw value is what the tool receives.
enum class EscalationAction { pin, dismiss, timeout, ack, nack };

inline QString rawValue(EscalationAction action)
{
    switch (action) {
    case EscalationAction::pin: return QStringLiteral("pin");
    case EscalationAction::dismiss: return QStringLiteral("dismiss");
    case EscalationAction::timeout: return QStringLiteral("timeout");
    case EscalationAction::ack: return QStringLiteral("ack");
    case EscalationAction::nack: return QStringLiteral("nack");
    }
    return {};
}

} // namespace quellix
