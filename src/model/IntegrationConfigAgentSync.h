#pragma once

#include <QJsonValue>
#include <QString>

namespace quellix {

namespace json {
class Value;
} // namespace json

// One agent's entry in the answer of "integrations-json": what the tool did with the plugin
// for that agent. Every key is required. Nested in the integrations layer as
// IntegrationConfig::AgentSync.
struct IntegrationConfigAgentSync {
    QString harness;          // "harness": "claude_code" or "codex"
    QString source;           // "source": "none" means no plugin in place
    QString outcome;          // "outcome"
    QString reasonCode;       // "reason_code": "cli_too_old" is interpreted
    QString reason;           // "reason"
    QString cliVersion;       // "cli_version"
    QString failingPluginId;  // "failing_plugin_id"
    bool changed = false;     // "changed"

    bool operator==(const IntegrationConfigAgentSync &) const = default;
    static IntegrationConfigAgentSync fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
