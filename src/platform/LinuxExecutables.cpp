/*
 * Searches the directories in PATH for a program; Qt's empty result for a miss becomes nullopt.
 */
#include "platform/LinuxExecutables.h"

#include <QStandardPaths>

namespace quellix::platform {

std::optional<QString> LinuxExecutables::find(const QString &name) const
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace quellix::platform
