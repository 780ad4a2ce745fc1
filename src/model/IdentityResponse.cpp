#include "model/IdentityResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

IdentityResponse IdentityResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return IdentityResponse{r.required<Identity>(QStringLiteral("identity"))};
}

} // namespace quellix
