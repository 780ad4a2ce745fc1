/*
 * Decodes the feature flags from a JSON object and decides whether a change between two optional
 * sets of them matters to the skill.
 */
#include "model/FeatureAccess.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

bool FeatureAccess::skillChanged(const std::optional<FeatureAccess> &from, const std::optional<FeatureAccess> &to)
{
    if (!to)
        return false;
    if (!from)
        return true;
    // Changes to the other three flags are ignored here, although operator== does count them as a
    // difference.
    return from->investigations != to->investigations;
}

FeatureAccess FeatureAccess::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    FeatureAccess out;
    out.investigations = r.required<bool>("investigations"_L1);
    out.demo = r.required<bool>("demo"_L1);
    out.internalBuild = r.optional<bool>("internal_build"_L1);
    out.desktopPublicPlugin = r.optional<bool>("desktop_public_plugin"_L1);
    return out;
}

} // namespace quellix
