/*
 * Decodes a session token and its expiry; both must be strings, and a malformed expiry text passes
 * here unnoticed.
 */
#include "model/IssueSessionTokenResult.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IssueSessionTokenResult IssueSessionTokenResult::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    IssueSessionTokenResult out;
    out.token = r.required<QString>("token"_L1);
    out.expiresAt = r.required<QString>("expires_at"_L1);
    return out;
}

} // namespace quellix
