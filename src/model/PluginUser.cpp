#include "model/PluginUser.h"

#include "model/JsonDecode.h"

namespace quellix {

PluginUser PluginUser::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return PluginUser{r.required<QString>(QStringLiteral("user_state"))};
}

} // namespace quellix
