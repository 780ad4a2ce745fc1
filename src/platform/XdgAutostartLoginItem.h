#pragma once

#include "platform/LoginItem.h"

namespace quellix::platform {

// The login item as an XDG autostart entry: <config home>/autostart/<desktop id>.desktop.
// The entry is written atomically and removed as a file (a link there is removed, never
// followed); one that the user switched off (Hidden=true or X-GNOME-Autostart-enabled=false)
// counts as disabled.
class XdgAutostartLoginItem : public LoginItem {
public:
    // The user's autostart folder, the app's desktop id and its running executable.
    XdgAutostartLoginItem();
    XdgAutostartLoginItem(QString autostartDir, QString desktopId, QString executable);

    bool isEnabled() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;

    static constexpr const char *kDesktopId = "quellix-desktop";

private:
    QString m_autostartDir;
    QString m_desktopId;
    QString m_executable;
};

} // namespace quellix::platform
