#pragma once

#include "model/IncidentRole.h"

#include <QList>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "list-incident-roles-json" prints.
struct ListIncidentRolesResponse {
    QList<IncidentRole> incidentRoles;  // "incident_roles", required

    bool operator==(const ListIncidentRolesResponse &) const = default;
    static ListIncidentRolesResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
