#pragma once

#include "model/IntegrationConfigAgentSync.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// The answer of "integrations-json": whether anything changed, why a run was skipped or
// failed, and one entry per agent. Nested in the integrations layer as IntegrationConfig::Response.
struct IntegrationConfigResponse {
    bool changed = false;                        // "changed", required
    std::optional<QString> skipped;              // "skipped"
    std::optional<QString> error;                // "error"
    std::optional<QString> skippedSourceError;   // "skipped_source_error"
    QList<IntegrationConfigAgentSync> agents;    // "agents", required

    bool operator==(const IntegrationConfigResponse &) const = default;
    static IntegrationConfigResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
