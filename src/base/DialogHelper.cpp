/*
 * Opens alerts on the preferred screen and hands back the chosen button through a callback or
 * through co_await. The title-and-message helpers fill an AlertRequest in alertRequest and pass it
 * to openAlert, which picks the screen and calls the platform dialogs. A Confirmation only holds
 * the arguments of showConfirmation, and its alert opens when a coroutine awaits it.
 */
#include "base/DialogHelper.h"

#include "base/DisplayPreference.h"

#include <memory>

namespace quellix {

namespace {

platform::AlertRequest alertRequest(const QString &title, const QString &message, const QStringList &buttons,
                                    platform::AlertStyle style, std::optional<int> destructiveButtonIndex,
                                    bool alwaysOnTop, std::optional<int> cancelButtonIndex)
{
    platform::AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.style = style;
    request.alwaysOnTop = alwaysOnTop;
    // An index is copied only when it names a button: with two buttons, 0 and 1 pass, while -1 or
    // 2 leaves the request's field as it was.
    if (destructiveButtonIndex && *destructiveButtonIndex >= 0 && *destructiveButtonIndex < buttons.size())
        request.destructiveButtonIndex = destructiveButtonIndex;
    if (cancelButtonIndex && *cancelButtonIndex >= 0 && *cancelButtonIndex < buttons.size())
        request.cancelButtonIndex = cancelButtonIndex;
    return request;
}

} // namespace

void DialogHelper::openAlert(platform::AlertRequest request, platform::Dialogs::AlertAnswer answered)
{
    // A centerIn set by the caller wins. When no screen can be resolved it stays unset, and the
    // alert is opened all the same.
    if (!request.centerIn) {
        if (const auto screen = DisplayPreference::resolveScreen())
            request.centerIn = screen->availableGeometry;
    }
    platform::Dialogs::instance().openAlert(request, std::move(answered));
}

void DialogHelper::showInfo(const QString &title, const QString &message, bool alwaysOnTop)
{
    openAlert(alertRequest(title, message, {QStringLiteral("OK")}, AlertStyle::informational, std::nullopt, alwaysOnTop,
                           std::nullopt),
              {});
}

void DialogHelper::showError(const QString &title, const QString &message, bool alwaysOnTop)
{
    openAlert(alertRequest(title, message, {QStringLiteral("OK")}, AlertStyle::critical, std::nullopt, alwaysOnTop, std::nullopt),
              {});
}

void DialogHelper::showConfirmation(const QString &title, const QString &message, const QStringList &buttons,
                                    AlertStyle style, std::optional<int> destructiveButtonIndex, bool alwaysOnTop,
                                    std::function<void(int)> answered, std::optional<int> cancelButtonIndex)
{
    openAlert(alertRequest(title, message, buttons, style, destructiveButtonIndex, alwaysOnTop, cancelButtonIndex),
              std::move(answered));
}

DialogHelper::Confirmation DialogHelper::confirmation(const QString &title, const QString &message,
                                                      const QStringList &buttons, AlertStyle style,
                                                      std::optional<int> destructiveButtonIndex, bool alwaysOnTop,
                                                      std::optional<int> cancelButtonIndex)
{
    return Confirmation{title, message, buttons, style, destructiveButtonIndex, alwaysOnTop, cancelButtonIndex};
}

bool DialogHelper::Confirmation::await_suspend(std::coroutine_handle<> waiting)
{
    // The awaiter lives in the waiting coroutine's frame until it resumes: the answer is stored
    // there, then the coroutine goes on. An answer given at once goes on without suspending.
    struct State {
        bool suspended = false;
        bool answered = false;
    };
    // Shared with the callback, so the flags stay valid even if resuming ends the coroutine and
    // destroys this awaiter.
    const auto state = std::make_shared<State>();
    showConfirmation(
        title, message, buttons, style, destructiveButtonIndex, alwaysOnTop,
        [this, waiting, state](int index) {
            // Stored before resume(), because await_resume reads it as soon as the coroutine goes
            // on.
            chosen = index;
            state->answered = true;
            if (state->suspended)
                waiting.resume();
        },
        cancelButtonIndex);
    // Returning false lets the coroutine go on at once. The callback did not call resume() in this
    // case, so the coroutine isn't resumed twice.
    if (state->answered)
        return false;
    state->suspended = true;
    return true;
}

} // namespace quellix
