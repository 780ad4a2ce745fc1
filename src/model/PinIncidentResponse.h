#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// What "pin-incident-json" prints: the pinned incident's id, absent when none is pinned.
struct PinIncidentResponse {
    std::optional<QString> incidentId;  // "incident_id"

    static PinIncidentResponse fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
