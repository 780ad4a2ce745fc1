#include "model/MCPOnboardedResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

MCPOnboardedResponse MCPOnboardedResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return MCPOnboardedResponse{r.required<bool>(QStringLiteral("onboarded"))};
}

} // namespace quellix
