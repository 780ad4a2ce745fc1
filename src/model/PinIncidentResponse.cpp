/*
 * Reads and writes an optional incident id under one key, "incident_id"; both directions spell it
 * out, so a change to one must be matched in the other.
 */
#include "model/PinIncidentResponse.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

PinIncidentResponse PinIncidentResponse::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    return PinIncidentResponse{r.optional<QString>("incident_id"_L1)};
}

QJsonObject PinIncidentResponse::toJson() const
{
    return json::ObjectWriter().put("incident_id"_L1, incidentId).object();
}

} // namespace quellix
