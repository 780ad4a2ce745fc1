#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
}

// What "escalation-action" prints after recording an answer to a page.
struct EscalationActionResponse {
    QString escalationId;  // "escalation_id"
    QString incidentId;    // "incident_id"
    QString action;        // "action"
    bool success = false;  // "success"

    static EscalationActionResponse fromJson(const QJsonValue &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
