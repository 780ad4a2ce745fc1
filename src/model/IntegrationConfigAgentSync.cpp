/*
 * Decodes what was done with the plugin for one agent.
 */
#include "model/IntegrationConfigAgentSync.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IntegrationConfigAgentSync IntegrationConfigAgentSync::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IntegrationConfigAgentSync a;
    // Since each key is required, an entry with nothing to say must still send a string: ""
    // decodes, while null or a missing key throws.
    a.harness = r.required<QString>("harness"_L1);
    a.source = r.required<QString>("source"_L1);
    a.outcome = r.required<QString>("outcome"_L1);
    a.reasonCode = r.required<QString>("reason_code"_L1);
    a.reason = r.required<QString>("reason"_L1);
    a.cliVersion = r.required<QString>("cli_version"_L1);
    a.failingPluginId = r.required<QString>("failing_plugin_id"_L1);
    a.changed = r.required<bool>("changed"_L1);
    return a;
}

} // namespace quellix
