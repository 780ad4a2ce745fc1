/*
 * Converts a person inside an incident between JSON and its struct.
 */
#include "model/IncidentUser.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IncidentUser IncidentUser::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    IncidentUser user;
    user.id = r.required<QString>("id"_L1);
    user.name = r.required<QString>("name"_L1);
    // Email and avatar may be missing or null, which both decode as absent, but a value of another
    // kind, such as a number, fails the whole document.
    user.email = r.optional<QString>("email"_L1);
    user.avatarURL = r.optional<QString>("avatar_url"_L1);
    return user;
}

QJsonObject IncidentUser::toJson() const
{
    return json::ObjectWriter()
        .put("id"_L1, id)
        .put("name"_L1, name)
        .put("email"_L1, email)
        .put("avatar_url"_L1, avatarURL)
        .object();
}

} // namespace quellix
