/*
 * Converts a mark to and from JSON, taking any string as its type and passing the attributes
 * through as a free-form map, so unknown marks need no code here.
 */
#include "model/TextMark.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

TextMark TextMark::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    TextMark mark;
    mark.type = r.required<QString>("type"_L1);
    mark.attrs = r.optional<AnyCodableMap>("attrs"_L1);
    return mark;
}

QJsonObject TextMark::toJson() const
{
    return json::ObjectWriter().put("type"_L1, type).put("attrs"_L1, attrs).object();
}

} // namespace quellix
