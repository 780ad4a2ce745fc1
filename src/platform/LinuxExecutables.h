/*
 * Lets callers of Executables find a program's path by its name.
 */
#pragma once

#include "platform/Executables.h"

namespace quellix::platform {

class LinuxExecutables : public Executables {
public:
    std::optional<QString> find(const QString &name) const override;
};

} // namespace quellix::platform
