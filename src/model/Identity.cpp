#include "model/Identity.h"

#include "model/JsonDecode.h"

namespace quellix {

Identity Identity::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    Identity out;
    out.userId = r.required<QString>(QStringLiteral("user_id"));
    out.organisationId = r.required<QString>(QStringLiteral("organisation_id"));
    out.organisationSlug = r.required<QString>(QStringLiteral("organisation_slug"));
    out.userEmail = r.optional<QString>(QStringLiteral("user_email"));
    out.userState = r.optional<QString>(QStringLiteral("user_state"));
    return out;
}

} // namespace quellix
