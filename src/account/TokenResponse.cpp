/*
 * Parses the body as JSON and takes one required string from its root object, letting decode
 * errors reach the caller.
 */
#include "account/TokenResponse.h"

#include "model/JsonDecode.h"
#include "model/JsonValue.h"

using namespace Qt::StringLiterals;

namespace quellix {

TokenResponse TokenResponse::fromJson(const QByteArray &body)
{
    const json::Document document(body);
    const json::ObjectReader reader(document.root(), u"$"_s);
    return TokenResponse{reader.required<QString>("access_token"_L1)};
}

} // namespace quellix
