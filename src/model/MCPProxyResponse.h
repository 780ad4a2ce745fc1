#pragma once

#include <QJsonValue>
#include <QString>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "mcp-proxy-json" prints: whether the tool serves the service's MCP tools.
struct MCPProxyResponse {
    bool enabled = false;  // "enabled", required

    bool operator==(const MCPProxyResponse &) const = default;
    static MCPProxyResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
