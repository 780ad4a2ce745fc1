#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWindow;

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

// Alerts and the folder chooser. Each opens and returns at once, without an event loop of its
// own: the answer comes later, to a function that must not assume that whatever opened the
// dialog still exists (a surface closes or rebuilds its page while a dialog is up), so it holds
// its objects weakly (QPointer, weak_ptr) and carries the answer out where it still means
// something. None blocks the island or the panel: a page's prompt must be answerable whatever
// dialog is open. A dialog still open when the application quits is closed without an answer.
// Main thread only.
class Dialogs {
public:
    using AlertAnswer = std::function<void(int chosenButton)>;
    using DirectoryAnswer = std::function<void(std::optional<QString> chosenFolder)>;

    virtual ~Dialogs() = default;

    // Shows the alert; once it is closed, `answered` gets the zero-based index of the chosen
    // button. It runs once, at most: a caller may not count on it running after this returns.
    virtual void openAlert(const AlertRequest &request, AlertAnswer answered) = 0;
    // Brings the app to the front with the chooser as the active window; once it closes,
    // `answered` gets the chosen folder's path, or none when the user cancelled (once, at most,
    // as for alerts).
    virtual void openDirectoryChooser(const DirectoryRequest &request, DirectoryAnswer answered) = 0;

    // Whether `window` belongs to one of the dialogs opened here (the dialog itself or a list
    // or box it pops up): a press in it is not a click away from the surface that opened it.
    static bool isDialogWindow(const QWindow *window);

    static Dialogs &instance();
    static void setInstance(Dialogs *replacement);
};

} // namespace quellix::platform
