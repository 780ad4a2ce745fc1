#include "model/UserStateResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

UserStateResponse UserStateResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return UserStateResponse{r.required<PluginUser>(QStringLiteral("user"))};
}

} // namespace quellix
