/*
 * Decodes the signed-in user from one JSON object: the user id, organisation id and slug must be
 * non-null strings, while email and state may be missing or null.
 */
#include "model/Identity.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

Identity Identity::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    Identity out;
    out.userId = r.required<QString>("user_id"_L1);
    out.organisationId = r.required<QString>("organisation_id"_L1);
    out.organisationSlug = r.required<QString>("organisation_slug"_L1);
    out.userEmail = r.optional<QString>("user_email"_L1);
    out.userState = r.optional<QString>("user_state"_L1);
    return out;
}

} // namespace quellix
