/*
 * Converts an incident type between JSON and its struct; both members are required strings, and an
 * empty one is accepted.
 */
#include "model/IncidentType.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IncidentType IncidentType::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    IncidentType type;
    type.id = r.required<QString>("id"_L1);
    type.name = r.required<QString>("name"_L1);
    return type;
}

QJsonObject IncidentType::toJson() const
{
    return json::ObjectWriter().put("id"_L1, id).put("name"_L1, name).object();
}

} // namespace quellix
