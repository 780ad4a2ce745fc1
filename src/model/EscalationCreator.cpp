/*
 * Decodes and encodes the creator of a page together with the three records it can hold.
 * EscalationCreator reads each record as optional and leaves its contents to that record's own
 * fromJson(), which insists on the fields it needs. Encoding mirrors this, with the outer writer
 * given the three optional records under the same keys.
 */
#include "model/EscalationCreator.h"

#include "model/JsonDecode.h"
#include "model/JsonEncode.h"

using namespace Qt::StringLiterals;

namespace quellix {

CreatorUser CreatorUser::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    CreatorUser user;
    user.email = r.required<QString>("email"_L1);
    user.name = r.required<QString>("name"_L1);
    // The avatar is the one field a user may lack; email and name must both be there.
    user.avatarURL = r.optional<QString>("avatar_url"_L1);
    return user;
}

QJsonObject CreatorUser::toJson() const
{
    return json::ObjectWriter().put("email"_L1, email).put("name"_L1, name).put("avatar_url"_L1, avatarURL).object();
}

CreatorAlert CreatorAlert::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    CreatorAlert alert;
    alert.title = r.required<QString>("title"_L1);
    alert.sourceType = r.optional<QString>("source_type"_L1);
    return alert;
}

QJsonObject CreatorAlert::toJson() const
{
    return json::ObjectWriter().put("title"_L1, title).put("source_type"_L1, sourceType).object();
}

CreatorWorkflow CreatorWorkflow::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    return CreatorWorkflow{r.required<QString>("name"_L1)};
}

QJsonObject CreatorWorkflow::toJson() const
{
    return json::ObjectWriter().put("name"_L1, name).object();
}

// Nothing here requires one of the three to be set or forbids several, so an empty object decodes
// to an empty creator. Callers have to handle that and choose their own precedence.
EscalationCreator EscalationCreator::fromJson(const json::Value &v, const json::Path &path)
{
    const json::ObjectReader r(v, path);
    EscalationCreator creator;
    creator.alert = r.optional<CreatorAlert>("alert"_L1);
    creator.user = r.optional<CreatorUser>("user"_L1);
    creator.workflow = r.optional<CreatorWorkflow>("workflow"_L1);
    return creator;
}

QJsonObject EscalationCreator::toJson() const
{
    return json::ObjectWriter().put("alert"_L1, alert).put("user"_L1, user).put("workflow"_L1, workflow).object();
}

} // namespace quellix
