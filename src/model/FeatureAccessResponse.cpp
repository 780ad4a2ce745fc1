/*
 * Reads the required "feature_access" key of the response object as a FeatureAccess and wraps the
 * result.
 */
#include "model/FeatureAccessResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

FeatureAccessResponse FeatureAccessResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return FeatureAccessResponse{r.required<FeatureAccess>("feature_access"_L1)};
}

} // namespace quellix
