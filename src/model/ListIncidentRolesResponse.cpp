/*
 * Builds the role list response from a JSON value, read through an ObjectReader made with the
 * caller's path.
 */
#include "model/ListIncidentRolesResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

ListIncidentRolesResponse ListIncidentRolesResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return ListIncidentRolesResponse{r.required<QList<IncidentRole>>("incident_roles"_L1)};
}

} // namespace quellix
