#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
class Value;
}

// What "escalation-action" prints after recording an answer to a page.
struct EscalationActionResponse {
    QString escalationId;  // "escalation_id"
    QString incidentId;    // "incident_id"
    QString action;        // "action"
    bool success = false;  // "success"

    static EscalationActionResponse fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
