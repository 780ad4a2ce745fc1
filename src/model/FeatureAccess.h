#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace quellix {

namespace json {
class Value;
} // namespace json

// The user's feature flags. An absent optional flag is not equal to false.
struct FeatureAccess {
    bool investigations = false;                // "investigations", required
    bool demo = false;                          // "demo", required
    std::optional<bool> internalBuild;          // "internal_build"
    std::optional<bool> desktopPublicPlugin;    // "desktop_public_plugin"

    // Whether going from `from` to `to` affects the incident skill: a new value after none, or
    // a change of `investigations`. Losing the value (`to` absent) does not.
    static bool skillChanged(const std::optional<FeatureAccess> &from, const std::optional<FeatureAccess> &to);

    bool operator==(const FeatureAccess &) const = default;
    static FeatureAccess fromJson(const json::Value &v, const QString &path);
};

} // namespace quellix
