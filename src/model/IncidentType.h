#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

namespace json {
class Path;
class Value;
}

// The kind of an incident, as the service names it.
struct IncidentType {
    QString id;    // "id"
    QString name;  // "name"

    bool operator==(const IncidentType &) const = default;

    static IncidentType fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
