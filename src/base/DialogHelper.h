#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <optional>

namespace quellix {

// Alerts, centred on the preferred screen. Each opens and returns at once; a confirmation's
// answer comes later (see platform::Dialogs: whatever asked may be gone by then). Titles and
// messages are shown as plain text, whatever they hold (a caller that writes its own markup
// builds a platform::AlertRequest with its text format). Main thread only.
namespace DialogHelper {

using AlertStyle = platform::AlertStyle;

void showInfo(const QString &title, const QString &message, bool alwaysOnTop = false);
void showError(const QString &title, const QString &message, bool alwaysOnTop = false);

// Opens the alert; `answered` gets the zero-based index of the chosen button once it is closed.
// A destructive or cancel index outside the button list marks no button. Escape chooses
// `cancelButtonIndex` (none: the button titled "Cancel").
void showConfirmation(const QString &title, const QString &message, const QStringList &buttons, AlertStyle style,
                      std::optional<int> destructiveButtonIndex, bool alwaysOnTop, std::function<void(int)> answered,
                      std::optional<int> cancelButtonIndex = std::nullopt);

// Opens the request's alert, centred on the preferred screen unless it says where.
void openAlert(platform::AlertRequest request, platform::Dialogs::AlertAnswer answered);

// `co_await confirmation(...)` in a coroutine: the index of the chosen button. The coroutine
// rests until the alert closes; whatever it reaches after that must be checked anew.
struct Confirmation {
    QString title;
    QString message;
    QStringList buttons;
    AlertStyle style = AlertStyle::informational;
    std::optional<int> destructiveButtonIndex;
    bool alwaysOnTop = false;
    std::optional<int> cancelButtonIndex;
    int chosen = 0;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting);
    int await_resume() const noexcept { return chosen; }
};

Confirmation confirmation(const QString &title, const QString &message, const QStringList &buttons, AlertStyle style,
                          std::optional<int> destructiveButtonIndex, bool alwaysOnTop,
                          std::optional<int> cancelButtonIndex = std::nullopt);

} // namespace DialogHelper

} // namespace quellix
