/*
 * Decodes one required boolean flag from a JSON value.
 */
#include "model/MCPProxyResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

MCPProxyResponse MCPProxyResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    // The value read here replaces the member's false default.
    return MCPProxyResponse{r.required<bool>("enabled"_L1)};
}

} // namespace quellix
