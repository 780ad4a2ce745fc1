/*
 * Builds the user from a single required string, taken over as it is without checking its value.
 */
#include "model/PluginUser.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

PluginUser PluginUser::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return PluginUser{r.required<QString>("user_state"_L1)};
}

} // namespace quellix
