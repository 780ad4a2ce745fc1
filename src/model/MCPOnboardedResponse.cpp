/*
 * Decodes a single required boolean from a JSON value.
 */
#include "model/MCPOnboardedResponse.h"

#include "model/JsonDecode.h"

using namespace Qt::StringLiterals;

namespace quellix {

MCPOnboardedResponse MCPOnboardedResponse::fromJson(const json::Value &v, const QString &path)
{
    const json::ObjectReader r(v, path);
    // The braces fill members by position, so the flag must stay first.
    return MCPOnboardedResponse{r.required<bool>("onboarded"_L1)};
}

} // namespace quellix
