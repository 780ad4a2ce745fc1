#include "model/FeatureAccessResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

FeatureAccessResponse FeatureAccessResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return FeatureAccessResponse{r.required<FeatureAccess>(QStringLiteral("feature_access"))};
}

} // namespace quellix
