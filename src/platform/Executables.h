#pragma once

#include <QString>
#include <optional>

namespace quellix::platform {

// Programs installed on PATH.
class Executables {
public:
    virtual ~Executables() = default;

    // The absolute path of the named program on PATH; none when it is not installed.
    virtual std::optional<QString> find(const QString &name) const = 0;

    static Executables &instance();
    static void setInstance(Executables *replacement);
};

} // namespace quellix::platform
