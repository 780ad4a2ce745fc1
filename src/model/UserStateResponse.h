#pragma once

#include "model/PluginUser.h"

namespace quellix {

// What "user-state-json" prints.
struct UserStateResponse {
    PluginUser user;  // "user", required

    bool operator==(const UserStateResponse &) const = default;
    static UserStateResponse fromJson(const QJsonValue &v, const QString &path);
};

} // namespace quellix
