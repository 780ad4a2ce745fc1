#pragma once

#include "account-ui/AuthWindowConfig.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace quellix {

class AuthManager;

// What the sign-in view inside the window is given.
struct AuthWindowContent {
    QPointer<AuthManager> manager;
    QString title;
    QString subtitle;
    bool skipCLISetup = true;
    bool useAppIcon = false;
    std::function<void()> authCallback; // starts the flow (the config's callback with the manager)
    std::function<void()> onNext;       // the view calls it once the manager reports signed in
};

// One sign-in window (the widget layer implements it; tests use a double). Main thread only.
class AuthWindow {
public:
    virtual ~AuthWindow() = default;
    // Builds the window from the config (size, title, fill), centres it on the preferred
    // screen, shows it in front and activates the app.
    virtual void show(const AuthWindowConfig &config, AuthWindowContent content) = 0;
    // Brings the window to the front.
    virtual void raise() = 0;
    // A plain close, without asking `shouldClose`.
    virtual void close() = 0;
    // True while the window is shown: false before show(), after close() and after the user
    // closed it.
    virtual bool isOpen() const = 0;

    // Asked when the user closes the window; the window closes either way.
    std::function<void()> shouldClose;
};

using AuthWindowFactory = std::function<std::unique_ptr<AuthWindow>()>;

} // namespace quellix
