/*
 * Unwraps the object under "user" and leaves the decoding of its contents to PluginUser.
 */
#include "model/UserStateResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

UserStateResponse UserStateResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return UserStateResponse{r.required<PluginUser>("user"_L1)};
}

} // namespace quellix
