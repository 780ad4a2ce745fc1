#include "model/IntegrationConfigResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

IntegrationConfigResponse IntegrationConfigResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IntegrationConfigResponse out;
    out.changed = r.required<bool>(QStringLiteral("changed"));
    out.skipped = r.optional<QString>(QStringLiteral("skipped"));
    out.error = r.optional<QString>(QStringLiteral("error"));
    out.skippedSourceError = r.optional<QString>(QStringLiteral("skipped_source_error"));
    out.agents = r.required<QList<IntegrationConfigAgentSync>>(QStringLiteral("agents"));
    return out;
}

} // namespace quellix
