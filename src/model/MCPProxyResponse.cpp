#include "model/MCPProxyResponse.h"

#include "model/JsonDecode.h"

namespace quellix {

MCPProxyResponse MCPProxyResponse::fromJson(const QJsonValue &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    return MCPProxyResponse{r.required<bool>(QStringLiteral("enabled"))};
}

} // namespace quellix
