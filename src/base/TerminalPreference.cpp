/*
 * Stores the launcher's choices as text through Settings and prepares folder paths for display.
 * The getters that return a type check the stored text on each read and fall back to a default,
 * without correcting what is stored. The optional getters return the text unchecked, so a caller
 * can tell a missing choice from an unknown one. The path helpers only work on strings and do not
 * touch the file system.
 */
#include "base/TerminalPreference.h"

#include "base/Settings.h"

#include <QDir>
#include <QHashFunctions>

namespace quellix {

namespace {
// These are references to the public keys, not copies, so they do not depend on when those strings
// are initialised.
const QString &kBundleID = TerminalPreference::bundleIDKey;
const QString &kDirectory = TerminalPreference::directoryKey;
const QString &kOpenTarget = TerminalPreference::openTargetKey;

// None removes the key instead of storing an empty string. The difference matters to isConfigured,
// which counts an empty string as stored.
void writeOptional(const QString &key, const std::optional<QString> &value)
{
    if (value)
        Settings::write(key, *value);
    else
        Settings::remove(key);
}
} // namespace

namespace TerminalPreference {

QString OpenTarget::rawValue() const
{
    return m_case == tab ? QStringLiteral("tab") : QStringLiteral("window");
}

QString OpenTarget::displayName() const
{
    return m_case == tab ? QStringLiteral("New tab") : QStringLiteral("New window");
}

QList<OpenTarget> OpenTarget::allCases()
{
    return {window, tab};
}

std::optional<OpenTarget> OpenTarget::fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("window"))
        return OpenTarget(window);
    if (raw == QLatin1String("tab"))
        return OpenTarget(tab);
    return std::nullopt;
}

std::optional<QString> preferredTerminalBundleID()
{
    return Settings::readString(kBundleID);
}

void setPreferredTerminalBundleID(const std::optional<QString> &bundleID)
{
    writeOptional(kBundleID, bundleID);
}

TerminalApp preferred()
{
    if (const auto stored = preferredTerminalBundleID()) {
        // The identifier must be known and its program present. With kitty stored but uninstalled,
        // the result is the default terminal; the stored value stays, so kitty is used again once
        // it is back.
        if (const auto app = TerminalApp::fromRawValue(*stored); app && app->isInstalled())
            return *app;
    }
    return TerminalApp::terminal;
}

void setPreferred(TerminalApp app)
{
    Settings::write(kBundleID, app.rawValue());
}

std::optional<QString> workingDirectory()
{
    return Settings::readString(kDirectory);
}

void setWorkingDirectory(const std::optional<QString> &path)
{
    writeOptional(kDirectory, path);
}

OpenTarget openTarget()
{
    if (const auto stored = Settings::readString(kOpenTarget)) {
        if (const auto target = OpenTarget::fromRawValue(*stored))
            return *target;
    }
    return OpenTarget::window;
}

void setOpenTarget(OpenTarget target)
{
    Settings::write(kOpenTarget, target.rawValue());
}

bool isConfigured()
{
    // This looks at the stored identifier, not at preferred(), so a terminal that has since been
    // uninstalled still counts as configured.
    return preferredTerminalBundleID().has_value() && workingDirectory().has_value();
}

bool isWorkspaceDirectorySet()
{
    const auto directory = workingDirectory();
    return directory && !directory->isEmpty();
}

void clearConfiguration()
{
    // Removing this one key is enough to make isConfigured() false.
    Settings::remove(kBundleID);
}

QString abbreviatingHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~/");
    // The added slash keeps sibling folders out: with the home folder /home/u, "/home/u/work"
    // becomes "~/work" while "/home/user2" is unchanged. The cut keeps the slash after the tilde.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString workspaceDisplayName()
{
    if (isWorkspaceDirectorySet())
        return abbreviatingHome(*workingDirectory());
    return abbreviatingHome(QDir::homePath());
}

QString truncatingComponents(const QString &path, int keepingLast)
{
    // A negative count is treated as 0, which keeps only the first component and the ellipsis.
    const int n = qMax(0, keepingLast);
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Shortening must hide at least one component. For "/a/b/c/d", keeping 3 gives 4 >= 4 and the
    // path stays; keeping 2 gives 3 < 4 and the result is "/a/…/c/d".
    if (n + 1 >= pieces.size())
        return path;
    QStringList kept{pieces.first(), QString(QChar(0x2026))};
    kept += pieces.mid(pieces.size() - n);
    const QString joined = kept.join(QLatin1Char('/'));
    // Splitting drops the leading slash, so it is put back for absolute paths; "~/a/b" keeping 1
    // stays relative as "~/…/b".
    return path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') + joined : joined;
}

} // namespace TerminalPreference

size_t qHash(const TerminalPreference::OpenTarget &target, size_t seed) noexcept
{
    // The two cases have different raw values, and equal targets hash equally, in agreement with
    // operator==.
    return ::qHash(target.rawValue(), seed);
}

} // namespace quellix
