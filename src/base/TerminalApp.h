#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quellix {

// The terminal applications the "Debug in" launcher can drive. The raw value (also the
// stored value and the id) is the application's identifier. On this desktop an application
// is found as its program on PATH; `terminal` is the desktop's default terminal, and iTerm2
// is never installed.
class TerminalApp {
public:
    enum Case { terminal, iterm2, ghostty, kitty, alacritty };

    enum class LaunchMode {
        appleScript, // driven by a script after it starts
        cliArgs,     // started with the command on its command line
    };

    constexpr TerminalApp(Case value) : m_case(value) {}
    constexpr Case value() const { return m_case; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;
    LaunchMode launchMode() const;
    // Whether the launcher can open the command in a new tab of an existing window.
    bool supportsNewTab() const;

    // The installed program's path; none when it is not installed.
    std::optional<QString> appURL() const;
    bool isInstalled() const { return appURL().has_value(); }

    static QList<TerminalApp> allCases();
    // Every case, in declaration order, that is installed; looked up anew on every call.
    static QList<TerminalApp> installedTerminals();
    static std::optional<TerminalApp> fromRawValue(const QString &raw);

    constexpr bool operator==(const TerminalApp &other) const = default;

private:
    Case m_case;
};

size_t qHash(const TerminalApp &app, size_t seed = 0) noexcept;

} // namespace quellix
