#pragma once

#include "model/Identity.h"

namespace quellix {

// What "identity-self-json" prints.
struct IdentityResponse {
    Identity identity;  // "identity", required

    bool operator==(const IdentityResponse &) const = default;
    static IdentityResponse fromJson(const QJsonValue &v, const QString &path);
};

} // namespace quellix
