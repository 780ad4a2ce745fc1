/*
 * Describes each supported terminal through one constant table and finds the installed ones on
 * PATH. The accessors look up the row for their case, while fromRawValue searches the table the
 * other way, from identifier to case. The default terminal is the exception: its program comes
 * from a list of candidates instead of its row. Nothing is cached here, so each question about
 * installation asks Executables again.
 */
#include "base/TerminalApp.h"

#include "platform/Executables.h"

#include <QHashFunctions>

namespace quellix {

namespace {

struct Row {
    TerminalApp::Case value;
    // This text is stored in the preferences and compared on reading, so changing it makes earlier
    // stored choices unknown.
    const char *rawValue;
    const char *displayName;
    TerminalApp::LaunchMode launchMode;
    bool supportsNewTab;
    const char *program; // the program on PATH; null when there is none on this desktop
};

// Rows must stand in the order of the Case enum, because row() uses the case as an index. A case
// added to the enum needs a row at the same position here and an entry in allCases().
constexpr Row kRows[] = {
    {TerminalApp::terminal, "com.apple.Terminal", "System terminal", TerminalApp::LaunchMode::appleScript, false, nullptr},
    {TerminalApp::iterm2, "com.googlecode.iterm2", "iTerm2", TerminalApp::LaunchMode::appleScript, true, nullptr},
    {TerminalApp::ghostty, "com.mitchellh.ghostty", "Ghostty", TerminalApp::LaunchMode::appleScript, true, "ghostty"},
    {TerminalApp::kitty, "net.kovidgoyal.kitty", "kitty", TerminalApp::LaunchMode::cliArgs, false, "kitty"},
    {TerminalApp::alacritty, "org.alacritty", "Alacritty", TerminalApp::LaunchMode::cliArgs, false, "alacritty"},
};

const Row &row(TerminalApp::Case value)
{
    return kRows[value];
}

// The desktop's default terminal: the system's chosen terminal emulator (Debian's
// alternatives link), else the terminal of a common desktop, else xterm.
std::optional<QString> defaultTerminal()
{
    static const char *const candidates[] = {"x-terminal-emulator", "gnome-terminal", "konsole",
                                             "xfce4-terminal", "xterm"};
    const platform::Executables &executables = platform::Executables::instance();
    // The first candidate found wins, so the order is the preference: with only konsole and xterm
    // installed, the result is konsole.
    for (const char *name : candidates) {
        if (auto path = executables.find(QString::fromLatin1(name)))
            return path;
    }
    return std::nullopt;
}

} // namespace

QString TerminalApp::rawValue() const
{
    return QString::fromLatin1(row(m_case).rawValue);
}

QString TerminalApp::displayName() const
{
    return QString::fromLatin1(row(m_case).displayName);
}

TerminalApp::LaunchMode TerminalApp::launchMode() const
{
    return row(m_case).launchMode;
}

bool TerminalApp::supportsNewTab() const
{
    return row(m_case).supportsNewTab;
}

std::optional<QString> TerminalApp::appURL() const
{
    // This case is handled before the table because its row has no program; without the test the
    // default terminal would count as not installed.
    if (m_case == terminal)
        return defaultTerminal();
    const char *program = row(m_case).program;
    // A null program means the terminal cannot exist on this desktop, as for iTerm2.
    if (!program)
        return std::nullopt;
    return platform::Executables::instance().find(QString::fromLatin1(program));
}

QList<TerminalApp> TerminalApp::allCases()
{
    return {terminal, iterm2, ghostty, kitty, alacritty};
}

QList<TerminalApp> TerminalApp::installedTerminals()
{
    QList<TerminalApp> result;
    for (const TerminalApp app : allCases()) {
        // The default terminal is tested like the others, so the list can be empty when no
        // candidate is on PATH.
        if (app.isInstalled())
            result.append(app);
    }
    return result;
}

std::optional<TerminalApp> TerminalApp::fromRawValue(const QString &raw)
{
    // The comparison is exact and case-sensitive. Unknown text gives none, which leaves the
    // fallback to the caller.
    for (const Row &r : kRows) {
        if (raw == QLatin1String(r.rawValue))
            return TerminalApp(r.value);
    }
    return std::nullopt;
}

size_t qHash(const TerminalApp &app, size_t seed) noexcept
{
    // Each case has its own raw value, so equal terminals hash equally, as operator== and QHash
    // require.
    return ::qHash(app.rawValue(), seed);
}

} // namespace quellix
