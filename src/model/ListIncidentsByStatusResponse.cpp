/*
 * Decodes both fields through one reader over the same JSON value.
 */
#include "model/ListIncidentsByStatusResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

ListIncidentsByStatusResponse ListIncidentsByStatusResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    ListIncidentsByStatusResponse out;
    // May hold no list, so callers must check it before dereferencing; results is a plain map.
    out.availableStatuses = r.optional<QList<IncidentStatus>>("available_statuses"_L1);
    out.results = r.required<QMap<QString, StatusBucketResult>>("results"_L1);
    return out;
}

} // namespace quellix
