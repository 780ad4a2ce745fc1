#pragma once

#include <QJsonValue>
#include <QString>

namespace quellix {

namespace json {
class Value;
} // namespace json

// The signed-in user's seat as the app-state and user-state results report it.
struct PluginUser {
    QString userState;  // "user_state", required: "on_call" and "on_call_responder" are on-call seats

    bool operator==(const PluginUser &) const = default;
    static PluginUser fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
