/*
 * Decodes a team list and its optional paging data through one reader.
 */
#include "model/ListTeamsResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

ListTeamsResponse ListTeamsResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    ListTeamsResponse out;
    out.teams = r.required<QList<Team>>("teams"_L1);
    // Kept as an optional, so an empty map stays distinct from none.
    out.paginationMeta = r.optional<AnyCodableMap>("pagination_meta"_L1);
    return out;
}

} // namespace quellix
