/*
 * Converts a severity to and from JSON and picks its icon name. Both conversions list the same
 * five keys, so a new member has to be added to each.
 */
#include "model/Severity.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

QString Severity::iconName() const
{
    // An absent bucket becomes 0 and shares the default with out-of-range values such as 5. With
    // `rank` 40 and `bucketedRank` 3 the result is "severity-high"; `rank` plays no part.
    switch (bucketedRank.value_or(0)) {
    case 1: return u"severity-low"_s;
    case 2: return u"severity-medium"_s;
    case 3: return u"severity-high"_s;
    case 4: return u"severity-critical"_s;
    default: return u"severity-unset"_s;
    }
}

Severity Severity::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    Severity severity;
    severity.id = r.required<QString>("id"_L1);
    severity.name = r.required<QString>("name"_L1);
    severity.description = r.optional<TextDocument>("description"_L1);
    severity.rank = r.required<qint64>("rank"_L1);
    severity.bucketedRank = r.optional<qint64>("bucketed_rank"_L1);
    return severity;
}

QJsonObject Severity::toJson() const
{
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("name"_L1, name)
        .put("description"_L1, description)
        .put("rank"_L1, rank)
        .put("bucketed_rank"_L1, bucketedRank)
        .object();
}

} // namespace quellix
