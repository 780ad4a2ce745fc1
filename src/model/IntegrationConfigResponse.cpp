/*
 * Decodes the overall result of an integrations run together with its per-agent entries.
 */
#include "model/IntegrationConfigResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IntegrationConfigResponse IntegrationConfigResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IntegrationConfigResponse out;
    out.changed = r.required<bool>("changed"_L1);
    out.skipped = r.optional<QString>("skipped"_L1);
    out.error = r.optional<QString>("error"_L1);
    out.skippedSourceError = r.optional<QString>("skipped_source_error"_L1);
    // An empty array is accepted, a missing one is not. One bad entry fails the whole response,
    // with a path such as "$.agents[1].harness".
    out.agents = r.required<QList<IntegrationConfigAgentSync>>("agents"_L1);
    return out;
}

} // namespace quellix
