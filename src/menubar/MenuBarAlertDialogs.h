#pragma once

#include "menubar/MenuBarDialogs.h"

#include <functional>

namespace quellix {

// The menu-bar dialogs as modal alerts of the platform's dialogs service, centred on the
// preferred screen and kept above the panel.
class MenuBarAlertDialogs final : public MenuBarDialogs {
public:
    // Opens the desktop's notification settings; without it the notifications-off alert offers
    // only "OK".
    std::function<void()> onOpenNotificationSettings;

    void showInfo(const QString &title, const QString &message, bool alwaysOnTop) override;
    // Desktop notification servers have no per-app switch: the alert points at the desktop's
    // own notification settings.
    void showNotificationsOff(const QString &title, const QString &message) override;
};

} // namespace quellix
