/*
 * Converts an incident role between JSON and its struct, using the same four keys in both
 * directions.
 */
#include "model/IncidentRole.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IncidentRole IncidentRole::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    IncidentRole role;
    role.id = r.required<QString>("id"_L1);
    role.name = r.required<QString>("name"_L1);
    // Kept as free text, so an unfamiliar role type still decodes; Incident::leadAssignee()
    // compares it exactly with "lead", and an absent one does not match.
    role.roleType = r.optional<QString>("role_type"_L1);
    role.shortform = r.optional<QString>("shortform"_L1);
    return role;
}

QJsonObject IncidentRole::toJson() const
{
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("name"_L1, name)
        .put("role_type"_L1, roleType)
        .put("shortform"_L1, shortform)
        .object();
}

} // namespace quellix
