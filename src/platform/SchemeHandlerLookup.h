#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quellix::platform {

// Which installed application the desktop associates with a URL scheme, following the
// freedesktop.org association rules for the MIME type "x-scheme-handler/<scheme>":
// defaults in the mimeapps.list files (desktop-specific first, config before data folders),
// then added associations and the desktop database caches (mimeinfo.cache), less removed
// associations. An entry counts only when its .desktop file is installed.
class SchemeHandlerLookup {
public:
    struct SearchPaths {
        QStringList configDirs;   // $XDG_CONFIG_HOME first, then $XDG_CONFIG_DIRS
        QStringList dataDirs;     // $XDG_DATA_HOME first, then $XDG_DATA_DIRS
        QStringList desktopNames; // $XDG_CURRENT_DESKTOP, lower case, in order

        static SearchPaths fromEnvironment();
    };

    explicit SchemeHandlerLookup(SearchPaths paths);

    // The desktop id (e.g. "slack.desktop") of the scheme's handler; none when no installed
    // application handles it.
    std::optional<QString> handlerFor(const QString &scheme) const;

private:
    bool isInstalled(const QString &desktopId) const;

    SearchPaths m_paths;
};

} // namespace quellix::platform
