/*
 * Turns a snapshot of the environment and the command line into the arguments Qt starts with.
 * Environment::current() feeds preferredPlatforms(), whose answer Arguments splices into its copy
 * of the command line; this has to happen before the application object is constructed from it.
 * preferredPlatforms() depends on its parameters alone. isWaylandOnly() works the other way round:
 * it asks which platform Qt really started on, so it is meaningful only once the application
 * exists.
 */
#include "platform/DisplayPlatform.h"

#include <QGuiApplication>

namespace quellix::platform::DisplayPlatform {

namespace {

// Qt reads the option with one dash or two.
bool namesPlatform(const QByteArray &argument)
{
    return argument == "-platform" || argument == "--platform";
}

} // namespace

Environment Environment::current()
{
    // The values follow the order of the struct's fields; all are QByteArray, so a swapped pair
    // would still compile. An unset variable reads as empty.
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("WAYLAND_SOCKET"),
            qgetenv("XDG_SESSION_TYPE")};
}

std::optional<QByteArray> preferredPlatforms(const Environment &environment, const QList<QByteArray> &arguments)
{
    if (!environment.qpaPlatform.isEmpty())
        return std::nullopt;
    for (const QByteArray &argument : arguments)
        if (namesPlatform(argument))
            return std::nullopt;
    // The same signs Qt takes for a Wayland session, where it would start on Wayland.
    const bool wayland = !environment.waylandDisplay.isEmpty() || !environment.waylandSocket.isEmpty()
        || environment.sessionType == "wayland";
    // With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 the list is asked for; with DISPLAY empty,
    // Qt's own choice stands.
    if (!wayland || environment.display.isEmpty())
        return std::nullopt;
    return QByteArray("xcb;wayland");
}

Arguments::Arguments(int argc, char **argv, const Environment &environment)
{
    QList<QByteArray> given;
    for (int i = 1; i < argc; ++i)
        given.append(QByteArray(argv[i]));
    const std::optional<QByteArray> platforms = preferredPlatforms(environment, given);

    m_strings.reserve(std::size_t(argc) + 2);
    if (argc > 0)
        m_strings.emplace_back(argv[0]);
    // The option goes ahead of the user's own arguments: "app --x" becomes "app -platform
    // xcb;wayland --x".
    if (platforms) {
        m_strings.emplace_back("-platform");
        m_strings.push_back(*platforms);
    }
    for (const QByteArray &argument : given)
        m_strings.push_back(argument);
    // QByteArray::data() gives a writable, zero-terminated buffer that stays put while the
    // string is not changed; Qt may reorder the pointers, never the characters.
    for (QByteArray &string : m_strings)
        m_pointers.push_back(string.data());
    // Counted before the closing null pointer is added, as for main(): the four strings of "app
    // -platform xcb;wayland --x" give an argc of 4 and five pointers.
    m_argc = int(m_pointers.size());
    m_pointers.push_back(nullptr);
}

bool isWaylandOnly()
{
    // A prefix test, so that variants such as "wayland-egl" count too.
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

QString waylandOnlyNotice()
{
    return QStringLiteral(
        "Running on Wayland without an X server (XWayland): the tray item (where the desktop has a tray host), "
        "notifications with their buttons and the menu-bar panel work, the panel as an ordinary window; the island "
        "is an ordinary window too, placed by the desktop, since a Wayland window cannot place itself at the top of "
        "the screen or stay above others; and the desktop gives the island the keyboard focus when it shows it "
        "(sway when a page opens it, GNOME at start), which a Wayland window has no way to decline: click the "
        "window you were typing in to have the keys back");
}

} // namespace quellix::platform::DisplayPlatform
