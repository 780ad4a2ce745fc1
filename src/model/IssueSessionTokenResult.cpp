#include "model/IssueSessionTokenResult.h"

#include "model/JsonDecode.h"

namespace quellix {

IssueSessionTokenResult IssueSessionTokenResult::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IssueSessionTokenResult out;
    out.token = r.required<QString>(QStringLiteral("token"));
    out.expiresAt = r.required<QString>(QStringLiteral("expires_at"));
    return out;
}

} // namespace quellix
