#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace quellix::platform {

enum class AlertStyle { warning, informational, critical };

// One modal alert: the title as its main text, the message below it, the buttons in order
// (the first is the default).
struct AlertRequest {
    QString title;
    QString message;
    QStringList buttons;
    AlertStyle style = AlertStyle::informational;
    // Index of the button drawn as destructive; only ever an index within `buttons`.
    std::optional<int> destructiveButtonIndex;
    // Keep the alert above every other window and raise it even when the app is not active.
    bool alwaysOnTop = false;
    // The area to centre the alert in (the visible frame of the preferred screen).
    std::optional<QRect> centerIn;
};

// Modal alerts. Main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the alert, returns when it is closed: the zero-based index of the chosen button.
    virtual int runAlert(const AlertRequest &request) = 0;

    static Dialogs &instance();
    static void setInstance(Dialogs *replacement);
};

} // namespace quellix::platform
