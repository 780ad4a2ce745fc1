#pragma once

#include "model/Identity.h"

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "identity-self-json" prints.
struct IdentityResponse {
    Identity identity;  // "identity", required

    bool operator==(const IdentityResponse &) const = default;
    static IdentityResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
