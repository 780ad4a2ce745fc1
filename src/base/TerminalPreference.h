#pragma once

#include "base/TerminalApp.h"

#include <QString>
#include <optional>

namespace quellix {

// The terminal, working folder and open target of the "Debug in" launcher, stored under
// "PreferredTerminalBundleID", "PreferredTerminalDirectory" and "TerminalOpenTarget".
namespace TerminalPreference {

// The keys, for views that follow a change made elsewhere (Settings::notifier()).
inline const QString bundleIDKey = QStringLiteral("PreferredTerminalBundleID");
inline const QString directoryKey = QStringLiteral("PreferredTerminalDirectory");
inline const QString openTargetKey = QStringLiteral("TerminalOpenTarget");

// Where the launcher opens the command.
class OpenTarget {
public:
    enum Case { window, tab };

    constexpr OpenTarget(Case value) : m_case(value) {}
    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;

    static QList<OpenTarget> allCases();
    static std::optional<OpenTarget> fromRawValue(const QString &raw);

    constexpr bool operator==(const OpenTarget &other) const = default;

private:
    Case m_case;
};

// The stored identifier as it stands, known or not; none removes the key.
std::optional<QString> preferredTerminalBundleID();
void setPreferredTerminalBundleID(const std::optional<QString> &bundleID);

// The stored terminal when it is known and installed, else `terminal`.
TerminalApp preferred();
void setPreferred(TerminalApp app);

std::optional<QString> workingDirectory();
void setWorkingDirectory(const std::optional<QString> &path);

// "window" for a missing or unknown value.
OpenTarget openTarget();
void setOpenTarget(OpenTarget target);

// Both the terminal and the working folder are stored (an empty string counts).
bool isConfigured();
// A non-empty working folder is stored.
bool isWorkspaceDirectorySet();
// Forgets the terminal only; the working folder and the open target stay.
void clearConfiguration();

// "~/" for the home folder itself, "~/rest" inside it, any other path unchanged. The home
// folder here is the one of the environment ($HOME), as the user sees it.
QString abbreviatingHome(const QString &path);
// The abbreviated working folder, or "~/" when none is stored.
QString workspaceDisplayName();
// "/first/…/last/n" when the path has more than n + 1 components; unchanged otherwise.
QString truncatingComponents(const QString &path, int keepingLast);

} // namespace TerminalPreference

size_t qHash(const TerminalPreference::OpenTarget &target, size_t seed = 0) noexcept;

} // namespace quellix
