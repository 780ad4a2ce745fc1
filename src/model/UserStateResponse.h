#pragma once

#include "model/PluginUser.h"

namespace quellix {

namespace json {
class Value;
} // namespace json

// What "user-state-json" prints.
struct UserStateResponse {
    PluginUser user;  // "user", required

    bool operator==(const UserStateResponse &) const = default;
    static UserStateResponse fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
