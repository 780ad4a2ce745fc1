#pragma once

#include "model/IncidentRole.h"

#include <QList>

namespace quellix {

// What "list-incident-roles-json" prints.
struct ListIncidentRolesResponse {
    QList<IncidentRole> incidentRoles;  // "incident_roles", required

    bool operator==(const ListIncidentRolesResponse &) const = default;
    static ListIncidentRolesResponse fromJson(const QJsonValue &v, const QString &path);
};

} // namespace quellix
