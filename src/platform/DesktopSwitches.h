#pragma once

#include <QObject>

namespace quellix::platform {

// Switches of the current virtual desktop (workspace), and of the desktop's active window.
// Main thread only.
class DesktopSwitches : public QObject {
    Q_OBJECT

public:
    ~DesktopSwitches() override = default;

    // Whether switches can be seen on this display at all; when false, neither signal fires.
    virtual bool isFollowing() const = 0;

    // The process-wide implementation: the one set with setInstance(), else the Linux one.
    static DesktopSwitches &instance();
    static void setInstance(DesktopSwitches *replacement);

signals:
    // The user (or a program) made another desktop the current one.
    void currentDesktopChanged();
    // The window manager made another window the active one (or none): the user went to
    // another window, which a window the desktop never activates is not told otherwise.
    void activeWindowChanged();

protected:
    DesktopSwitches() = default;
};

} // namespace quellix::platform
