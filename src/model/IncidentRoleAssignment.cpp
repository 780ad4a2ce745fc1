/*
 * Pairs a role with the person holding it, leaving the members of each to their own fromJson and
 * toJson.
 */
#include "model/IncidentRoleAssignment.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IncidentRoleAssignment IncidentRoleAssignment::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    IncidentRoleAssignment assignment;
    assignment.role = r.required<IncidentRole>("role"_L1);
    // A null assignee means nobody holds the role; an object without "id" or "name" is an error
    // instead.
    assignment.assignee = r.optional<IncidentUser>("assignee"_L1);
    return assignment;
}

QJsonObject IncidentRoleAssignment::toJson() const
{
    return json::ObjectWriter().put("role"_L1, role).put("assignee"_L1, assignee).object();
}

} // namespace quellix
