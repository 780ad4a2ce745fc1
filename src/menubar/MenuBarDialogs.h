#pragma once

#include <QString>

namespace quellix {

// The dialogs the menu-bar panel raises for a test notification that could not be sent.
class MenuBarDialogs {
public:
    virtual ~MenuBarDialogs() = default;
    // An informational dialog with one button.
    virtual void showInfo(const QString &title, const QString &message, bool alwaysOnTop) = 0;
    // The modal alert that the desktop does not let the app notify, offering its settings.
    virtual void showNotificationsOff(const QString &title, const QString &message) = 0;
};

} // namespace quellix
