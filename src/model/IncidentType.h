#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

// The kind of an incident, as the service names it.
struct IncidentType {
    QString id;    // "id"
    QString name;  // "name"

    bool operator==(const IncidentType &) const = default;

    static IncidentType fromJson(const QJsonValue &v, const QString &path);
    QJsonObject toJson() const;
};

} // namespace quellix
