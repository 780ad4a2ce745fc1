/*
 * Converts a priority between JSON and its struct, where the name is the only key and is required,
 * so an object without it fails.
 */
#include "model/EscalationPriority.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

EscalationPriority EscalationPriority::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    return EscalationPriority{r.required<QString>("name"_L1)};
}

QJsonObject EscalationPriority::toJson() const
{
    return json::ObjectWriter().put("name"_L1, name).object();
}

} // namespace quellix
