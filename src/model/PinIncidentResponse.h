#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

// What "pin-incident-json" prints: the pinned incident's id, absent when none is pinned.
struct PinIncidentResponse {
    std::optional<QString> incidentId;  // "incident_id"

    static PinIncidentResponse fromJson(const QJsonValue &v, const QString &path);
    QJsonObject toJson() const;
};

} // namespace quellix
