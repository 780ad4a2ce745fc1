#pragma once

#include <QString>
#include <optional>

namespace quellix::platform {

// The app's own entry among the programs that start when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // The entry's current state on disk: true when the app starts at login.
    virtual bool isEnabled() const = 0;
    // Each returns the failure's description, or none on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;

    static LoginItem &instance();
    static void setInstance(LoginItem *replacement);
};

} // namespace quellix::platform
