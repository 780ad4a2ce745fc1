#pragma once

#include <QJsonValue>
#include <QString>

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "issue-session-token-json" prints. The expiry stays text; its consumer parses it.
struct IssueSessionTokenResult {
    QString token;      // "token"
    QString expiresAt;  // "expires_at"

    bool operator==(const IssueSessionTokenResult &) const = default;
    static IssueSessionTokenResult fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
