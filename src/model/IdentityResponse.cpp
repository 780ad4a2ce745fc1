/*
 * Unwraps the object around an Identity, so a failure inside it carries a path such as
 * "$.identity.user_id".
 */
#include "model/IdentityResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

IdentityResponse IdentityResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return IdentityResponse{r.required<Identity>("identity"_L1)};
}

} // namespace quellix
