#include "menubar/MenuBarAlertDialogs.h"

#include "base/DisplayPreference.h"
#include "platform/Dialogs.h"

namespace quellix {

namespace {

platform::AlertRequest baseRequest(const QString &title, const QString &message, bool alwaysOnTop)
{
    platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.style = platform::AlertStyle::informational;
    request.alwaysOnTop = alwaysOnTop;
    if (const auto screen = DisplayPreference::resolveScreen())
        request.centerIn = screen->availableGeometry;
    return request;
}

} // namespace

void MenuBarAlertDialogs::showInfo(const QString &title, const QString &message, bool alwaysOnTop)
{
    platform::AlertRequest request = baseRequest(title, message, alwaysOnTop);
    request.buttons = {QStringLiteral("OK")};
    platform::Dialogs::instance().runAlert(request);
}

void MenuBarAlertDialogs::showNotificationsOff(const QString &title, const QString &)
{
    platform::AlertRequest request =
        baseRequest(title, QStringLiteral("You won't see notifications until you enable them for Quellix "
                                          "in your desktop's notification settings."),
                    true);
    if (onOpenNotificationSettings)
        request.buttons = {QStringLiteral("Open Settings"), QStringLiteral("Cancel")};
    else
        request.buttons = {QStringLiteral("OK")};
    const int chosen = platform::Dialogs::instance().runAlert(request);
    if (onOpenNotificationSettings && chosen == 0)
        onOpenNotificationSettings();
}

} // namespace quellix
