#include "model/IntegrationConfigAgentSync.h"

#include "model/JsonDecode.h"

namespace quellix {

IntegrationConfigAgentSync IntegrationConfigAgentSync::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IntegrationConfigAgentSync a;
    a.harness = r.required<QString>(QStringLiteral("harness"));
    a.source = r.required<QString>(QStringLiteral("source"));
    a.outcome = r.required<QString>(QStringLiteral("outcome"));
    a.reasonCode = r.required<QString>(QStringLiteral("reason_code"));
    a.reason = r.required<QString>(QStringLiteral("reason"));
    a.cliVersion = r.required<QString>(QStringLiteral("cli_version"));
    a.failingPluginId = r.required<QString>(QStringLiteral("failing_plugin_id"));
    a.changed = r.required<bool>(QStringLiteral("changed"));
    return a;
}

} // namespace quellix
