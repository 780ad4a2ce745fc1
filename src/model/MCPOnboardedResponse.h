#pragma once

#include <QJsonValue>
#include <QString>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "mcp-onboarded-json" prints: whether a coding agent has connected to the service's MCP
// server. The manual MCP set-up view and the onboarding completion step each use it as their
// local `Response`.
struct MCPOnboardedResponse {
    bool onboarded = false;  // "onboarded", required

    bool operator==(const MCPOnboardedResponse &) const = default;
    static MCPOnboardedResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
