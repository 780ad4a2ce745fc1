/*
 * Finds the desktop file that handles a URL scheme by reading the association files anew on each
 * lookup. fromEnvironment() turns the XDG variables into ordered folder lists, handlerFor() builds
 * the file list from them, and readKeyFile() parses each file. The first installed default ends
 * the search; other associations are collected and tried only after all files have been read. List
 * order is precedence throughout, so it must be kept.
 */
#include "platform/SchemeHandlerLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>

namespace quellix::platform {

namespace {

using Sections = QHash<QString, QHash<QString, QStringList>>;

// Reads a key file ([Section] lines, key=value lines, '#' comments). QSettings cannot read
// these: it treats '/' in keys as groups and ';' specially.
Sections readKeyFile(const QString &path)
{
    Sections sections;
    QFile file(path);
    // A file that is missing or cannot be read gives no sections, so callers can try every
    // possible path without checking first.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QStringList values;
        // "a.desktop; b.desktop;" gives two values; the empty piece after the last semicolon is
        // dropped.
        const auto parts = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            const QString value = part.trimmed();
            if (!value.isEmpty())
                values.append(value);
        }
        // A key repeated within a section replaces the earlier values rather than adding to them.
        sections[section][key] = values;
    }
    return sections;
}

// A variable that is set but empty counts as unset. With an empty fallback the result is an empty
// list.
QStringList splitEnv(const char *name, const QString &fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace

SchemeHandlerLookup::SearchPaths SchemeHandlerLookup::SearchPaths::fromEnvironment()
{
    SearchPaths paths;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    paths.configDirs = QStringList{configHome} + splitEnv("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    paths.dataDirs = QStringList{dataHome} + splitEnv("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // Lower case because the names become file name prefixes: "ubuntu:GNOME" leads to
    // ubuntu-mimeapps.list, then gnome-mimeapps.list.
    for (const QString &name : splitEnv("XDG_CURRENT_DESKTOP", {}))
        paths.desktopNames.append(name.toLower());
    return paths;
}

SchemeHandlerLookup::SchemeHandlerLookup(SearchPaths paths) : m_paths(std::move(paths)) {}

// Refuses ids with a slash, so an entry can name only a file below an applications folder and not
// a path of its own.
bool SchemeHandlerLookup::isInstalled(const QString &desktopId) const
{
    if (!desktopId.endsWith(QLatin1String(".desktop")) || desktopId.contains(QLatin1Char('/')))
        return false;
    // "vendor-app.desktop" may also live at "vendor/app.desktop".
    QStringList relative{desktopId};
    // Only the first dash is tried as a folder: "kde-my-app.desktop" is also sought as
    // "kde/my-app.desktop". A leading dash would give an empty folder name, so it is left out.
    const qsizetype dash = desktopId.indexOf(QLatin1Char('-'));
    if (dash > 0)
        relative.append(desktopId.left(dash) + QLatin1Char('/') + desktopId.mid(dash + 1));
    for (const QString &dir : m_paths.dataDirs) {
        for (const QString &rel : relative) {
            if (QFileInfo(dir + QStringLiteral("/applications/") + rel).isFile())
                return true;
        }
    }
    return false;
}

std::optional<QString> SchemeHandlerLookup::handlerFor(const QString &scheme) const
{
    if (scheme.isEmpty())
        return std::nullopt;
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    // The association files in precedence order.
    QStringList files;
    for (const QString &dir : m_paths.configDirs) {
        for (const QString &desktop : m_paths.desktopNames)
            files.append(dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(dir + QStringLiteral("/mimeapps.list"));
    }
    for (const QString &dir : m_paths.dataDirs) {
        for (const QString &desktop : m_paths.desktopNames)
            files.append(dir + QStringLiteral("/applications/") + desktop + QStringLiteral("-mimeapps.list"));
        files.append(dir + QStringLiteral("/applications/mimeapps.list"));
        files.append(dir + QStringLiteral("/applications/defaults.list"));
    }

    // Grows as the files are read, so a removal hides an id in later, lower-precedence files but
    // not in earlier ones. Within one file the removals are read last and leave that file's own
    // entries alone.
    QSet<QString> removed;
    QStringList candidates;
    for (const QString &path : std::as_const(files)) {
        const Sections sections = readKeyFile(path);
        for (const QString &id : sections.value(QStringLiteral("Default Applications")).value(mimeType)) {
            // A default that is not installed is passed over, and the next id or file gets its
            // turn.
            if (!removed.contains(id) && isInstalled(id))
                return id;
        }
        for (const QString &id : sections.value(QStringLiteral("Added Associations")).value(mimeType)) {
            if (!removed.contains(id))
                candidates.append(id);
        }
        for (const QString &id : sections.value(QStringLiteral("Removed Associations")).value(mimeType))
            removed.insert(id);
    }
    // The caches come after every association file, so all the removals apply to them.
    for (const QString &dir : m_paths.dataDirs) {
        const Sections cache = readKeyFile(dir + QStringLiteral("/applications/mimeinfo.cache"));
        for (const QString &id : cache.value(QStringLiteral("MIME Cache")).value(mimeType)) {
            if (!removed.contains(id))
                candidates.append(id);
        }
    }
    // Added associations stand before cache entries here, so the first installed one wins.
    for (const QString &id : std::as_const(candidates)) {
        if (isInstalled(id))
            return id;
    }
    return std::nullopt;
}

} // namespace quellix::platform
