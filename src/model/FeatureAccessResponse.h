#pragma once

#include "model/FeatureAccess.h"

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "feature-access-json" prints when it prints an object; it may print null instead,
// which its caller decodes as no response.
struct FeatureAccessResponse {
    FeatureAccess featureAccess;  // "feature_access", required

    bool operator==(const FeatureAccessResponse &) const = default;
    static FeatureAccessResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
