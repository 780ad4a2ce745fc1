/*
 * Converts the recorded answer to a page between JSON and its struct, with the same four keys in
 * both directions. All four are required when decoding, so a partial answer is an error.
 */
#include "model/EscalationActionResponse.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

EscalationActionResponse EscalationActionResponse::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    EscalationActionResponse response;
    response.escalationId = r.required<QString>("escalation_id"_L1);
    response.incidentId = r.required<QString>("incident_id"_L1);
    response.action = r.required<QString>("action"_L1);
    // Reading this as required keeps a missing "success" from passing as the member's default of
    // false, which would look like a reported failure.
    response.success = r.required<bool>("success"_L1);
    return response;
}

QJsonObject EscalationActionResponse::toJson() const
{
    return json::ObjectWriter()
        .put("escalation_id"_L1, escalationId)
        .put("incident_id"_L1, incidentId)
        .put("action"_L1, action)
        .put("success"_L1, success)
        .object();
}

} // namespace quellix
