#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quellix::platform {

// Which of Qt's display platforms the app starts on. On a Wayland desktop that runs XWayland the
// app asks for X11 first and Wayland after it: only under X11 can the island place itself at the
// top centre of the screen and stay above other windows. The choice is made through the app's own
// arguments, never through the environment, so the processes the app starts (the tool, a
// terminal, the browser) keep the session's own choice.
namespace DisplayPlatform {

// What the choice depends on, read from the process environment by `current()`.
struct Environment {
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM: the user's own choice of platform
    QByteArray display;        // DISPLAY: an X server (XWayland on a Wayland desktop)
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray waylandSocket;  // WAYLAND_SOCKET: a connection handed over by the compositor
    QByteArray sessionType;    // XDG_SESSION_TYPE

    static Environment current();
};

// The platform list to ask Qt for ("xcb;wayland": X11 first, Wayland when the X server cannot be
// reached), or none to leave Qt's own choice: the user chose a platform (QT_QPA_PLATFORM, or
// "-platform" among `arguments`), the session is not a Wayland one, or it has no X display.
std::optional<QByteArray> preferredPlatforms(const Environment &environment, const QList<QByteArray> &arguments);

// The command line handed to the application object: the process's own, with "-platform <list>"
// added after the program name when `preferredPlatforms` asks for a list. Qt takes the option out
// again, so the app's own arguments stay as they were. Keeps the strings for its lifetime, which
// must cover the application object's.
class Arguments {
public:
    Arguments(int argc, char **argv, const Environment &environment = Environment::current());
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;

    int &argc() { return m_argc; }
    char **argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_strings;
    std::vector<char *> m_pointers;
    int m_argc = 0;
};

// Whether the app runs on Wayland itself (no X server it could reach): the island is then an
// ordinary window that the desktop places.
bool isWaylandOnly();

// The log line that says what works on such a desktop and what does not.
QString waylandOnlyNotice();

} // namespace DisplayPlatform

} // namespace quellix::platform
