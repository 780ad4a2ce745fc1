#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Path;
class Value;
}

// A role in an incident; the role type "lead" marks the incident lead.
struct IncidentRole {
    QString id;                        // "id"
    QString name;                      // "name", display name
    std::optional<QString> roleType;   // "role_type"
    std::optional<QString> shortform;  // "shortform"

    bool operator==(const IncidentRole &) const = default;

    static IncidentRole fromJson(const json::Value &v, const json::Path &path);
    QJsonObject toJson() const;
};

} // namespace quellix
