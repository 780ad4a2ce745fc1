/*
 * Builds the menu-bar alerts as requests for DialogHelper, which reports the chosen button later.
 * Both alerts start from one base request and differ in text, buttons and what the answer does.
 */
#include "menubar/MenuBarAlertDialogs.h"

#include "base/DialogHelper.h"

namespace quellix {

namespace {

platform::AlertRequest baseRequest(const QString &title, const QString &message, bool alwaysOnTop)
{
    platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.style = platform::AlertStyle::informational;
    request.alwaysOnTop = alwaysOnTop;
    return request;
}

} // namespace

void MenuBarAlertDialogs::showInfo(const QString &title, const QString &message, bool alwaysOnTop)
{
    platform::AlertRequest request = baseRequest(title, message, alwaysOnTop);
    request.buttons = {QStringLiteral("OK")};
    DialogHelper::openAlert(request, {});
}

// The caller's message is not used; the alert has its own text and always asks to stay on top.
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
    // The answer comes later, when this object may be gone: it takes what it needs along.
    DialogHelper::openAlert(request, [open = onOpenNotificationSettings](int chosen) {
        // Button 0 is "Open Settings" only when a callback was set; otherwise it is "OK", and the
        // empty callback keeps that press without effect.
        if (open && chosen == 0)
            open();
    });
}

} // namespace quellix
