#include "model/FeatureAccess.h"

#include "model/JsonDecode.h"

namespace quellix {

bool FeatureAccess::skillChanged(const std::optional<FeatureAccess> &from, const std::optional<FeatureAccess> &to)
{
    if (!to)
        return false;
    if (!from)
        return true;
    return from->investigations != to->investigations;
}

FeatureAccess FeatureAccess::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    FeatureAccess out;
    out.investigations = r.required<bool>(QStringLiteral("investigations"));
    out.demo = r.required<bool>(QStringLiteral("demo"));
    out.internalBuild = r.optional<bool>(QStringLiteral("internal_build"));
    out.desktopPublicPlugin = r.optional<bool>(QStringLiteral("desktop_public_plugin"));
    return out;
}

} // namespace quellix
