/*
 * Decodes a list of incidents plus optional paging data, which stays optional in the struct so
 * that its absence can be told from an empty map.
 */
#include "model/StatusBucketResult.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

StatusBucketResult StatusBucketResult::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    StatusBucketResult out;
    out.incidents = r.required<QList<Incident>>("incidents"_L1);
    out.paginationMeta = r.optional<AnyCodableMap>("pagination_meta"_L1);
    return out;
}

} // namespace quellix
