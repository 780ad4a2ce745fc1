/*
 * Converts a team to and from JSON; both directions use the same two keys, and reading asks for
 * both of them as required.
 */
#include "model/Team.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

Team Team::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    Team team;
    team.id = r.required<QString>("id"_L1);
    team.name = r.required<QString>("name"_L1);
    return team;
}

QJsonObject Team::toJson() const
{
    return json::ObjectWriter().put("id"_L1, id).put("name"_L1, name).object();
}

} // namespace quellix
