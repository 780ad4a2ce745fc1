#include "base/DialogHelper.h"

#include "base/DisplayPreference.h"

namespace quellix {

namespace {

int run(platform::AlertRequest request)
{
    if (const auto screen = DisplayPreference::resolveScreen())
        request.centerIn = screen->availableGeometry;
    return platform::Dialogs::instance().runAlert(request);
}

void showSingle(const QString &title, const QString &message, bool alwaysOnTop, platform::AlertStyle style)
{
    platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = {QStringLiteral("OK")};
    request.style = style;
    request.alwaysOnTop = alwaysOnTop;
    run(request);
}

} // namespace

void DialogHelper::showInfo(const QString &title, const QString &message, bool alwaysOnTop)
{
    showSingle(title, message, alwaysOnTop, AlertStyle::informational);
}

void DialogHelper::showError(const QString &title, const QString &message, bool alwaysOnTop)
{
    showSingle(title, message, alwaysOnTop, AlertStyle::critical);
}

int DialogHelper::showConfirmation(const QString &title, const QString &message, const QStringList &buttons,
                                   AlertStyle style, std::optional<int> destructiveButtonIndex, bool alwaysOnTop,
                                   std::optional<int> cancelButtonIndex)
{
    platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.style = style;
    request.alwaysOnTop = alwaysOnTop;
    if (destructiveButtonIndex && *destructiveButtonIndex >= 0 && *destructiveButtonIndex < buttons.size())
        request.destructiveButtonIndex = destructiveButtonIndex;
    if (cancelButtonIndex && *cancelButtonIndex >= 0 && *cancelButtonIndex < buttons.size())
        request.cancelButtonIndex = cancelButtonIndex;
    return run(request);
}

} // namespace quellix
