#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace quellix {

class AuthManager;

// How a sign-in window looks and which flow its button starts. Two presets: the window of an
// expired session (`reauth()`) and the one the "authenticate" link action opens (`cliAuth()`).
struct AuthWindowConfig {
    QString title;                   // the window title
    double width = 0;                // points
    double height = 0;
    QString authTitle;               // the view's heading
    QString authSubtitle;            // the view's subheading (inline Markdown)
    bool skipCLISetup = true;        // skip ensuring the tool's link after sign-in
    bool quitOnClose = false;        // closing the window while signed out quits the app
    bool showInDock = true;          // a taskbar entry while the window shows
    bool useAppIcon = false;         // the app icon instead of the lock icon
    // The window's fill; none means the design system's primary surface colour, which the
    // window resolves from its look.
    std::optional<QColor> backgroundColor;
    // Starts the flow; called on the main thread with the manager.
    std::function<void(AuthManager &)> authCallback;

    static AuthWindowConfig reauth();
    static AuthWindowConfig cliAuth();
};

} // namespace quellix
