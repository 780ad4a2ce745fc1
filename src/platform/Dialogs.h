#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quellix::platform {

enum class AlertStyle { warning, informational, critical };

// One modal alert: the title as its main text, the message below it, the buttons in order
// (the first is the default).
struct AlertRequest {
    QString title;
    QString message;
    // How the title and the message are read. Plain text unless the caller wrote the markup
    // itself: alerts quote texts from outside (an update feed, the service, the tool), and
    // those must never become links or formatting.
    Qt::TextFormat textFormat = Qt::PlainText;
    QStringList buttons;
    AlertStyle style = AlertStyle::informational;
    // Index of the button drawn as destructive; only ever an index within `buttons`.
    std::optional<int> destructiveButtonIndex;
    // Index of the button that Escape (and closing the alert's window) chooses. None: the button
    // titled "Cancel", else the only button, else the alert waits for a button.
    std::optional<int> cancelButtonIndex;
    // Keep the alert above every other window and raise it even when the app is not active.
    bool alwaysOnTop = false;
    // The area to centre the alert in (the visible frame of the preferred screen); the alert
    // stays inside it (or inside its own screen's visible frame when none is given).
    std::optional<QRect> centerIn;
};

// One modal folder chooser: folders only, a single choice.
struct DirectoryRequest {
    QString prompt;   // the accepting button's text
    QString message;  // shown above the folders
    // The folder it starts in; none or empty: where the chooser puts itself.
    std::optional<QString> initialPath;
    // Where its top-left corner goes, given its size once laid out (global coordinates);
    // none: centred on the main screen.
    std::function<std::optional<QPoint>(QSize)> place;
};

// Alerts and the folder chooser, each run until the user closes it. None blocks the island or
// the panel: a page's prompt must be answerable whatever dialog is open. Main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the alert, returns when it is closed: the zero-based index of the chosen button.
    virtual int runAlert(const AlertRequest &request) = 0;
    // Brings the app to the front with the chooser as the active window and returns when it
    // closes: the chosen folder's path, or none when the user cancelled.
    virtual std::optional<QString> chooseDirectory(const DirectoryRequest &request) = 0;

    static Dialogs &instance();
    static void setInstance(Dialogs *replacement);
};

} // namespace quellix::platform
