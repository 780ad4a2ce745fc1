#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
}

// The kind of an incident, as the service names it.
struct IncidentType {
    QString id;    // "id"
    QString name;  // "name"

    bool operator==(const IncidentType &) const = default;

    static IncidentType fromJson(const QJsonValue &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
