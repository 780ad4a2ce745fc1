/*
 * Turns starting at login on and off through one desktop-entry file, whose presence and content
 * are the whole state. registerItem() writes the file, isEnabled() parses it again on each call,
 * and unregisterItem() deletes it. The three share entryPath(), so they agree on the file as long
 * as the folder and id given at construction stay the same. The write and delete steps answer with
 * nothing on success and an error text on failure.
 */
#include "platform/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace quellix::platform {

namespace {

// The executable as one argument of an Exec key: quoted with the desktop-entry rules, then
// escaped as a key-file string value; '%' doubled so it is never read as a field code.
QString execArgument(const QString &program)
{
    // For the path /a$b the quoting gives "/a\$b" and the later doubling "/a\\$b"; a reader undoes
    // these layers in the opposite order. The doubling must follow the quoting, so that it covers
    // the backslashes the loop added. A backslash in the path itself ends up as four.
    QString quoted;
    quoted.reserve(program.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                + QStringLiteral("/autostart"),
                            QString::fromLatin1(kDesktopId), QCoreApplication::applicationFilePath())
{
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartDir, QString desktopId, QString executable)
    : m_autostartDir(std::move(autostartDir)), m_desktopId(std::move(desktopId)), m_executable(std::move(executable))
{
}

QString XdgAutostartLoginItem::entryPath() const
{
    return m_autostartDir + QLatin1Char('/') + m_desktopId + QStringLiteral(".desktop");
}

bool XdgAutostartLoginItem::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    // Keys count only inside the [Desktop Entry] group; the same key under another group header is
    // ignored.
    bool inEntry = false;
    bool sawEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        // Dropping the spaces lets "Hidden = true" match as well. The comparison is
        // case-sensitive.
        const QString compact = QString(line).remove(QLatin1Char(' '));
        if (compact == QLatin1String("Hidden=true") || compact == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return false;
    }
    // A file without the group header, such as an empty one, counts as disabled.
    return sawEntry;
}

std::optional<QString> XdgAutostartLoginItem::registerItem()
{
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(m_autostartDir))
        return QStringLiteral("Could not create the folder %1").arg(m_autostartDir);

    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    // Replaces the whole entry, so registering again also drops a Hidden=true line. arg() does not
    // scan the inserted text again, which keeps the doubled percent signs of the path intact.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quellix\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(m_executable));
    file.write(entry.toUtf8());
    // QSaveFile remembers a failed write and makes commit() fail, so the result of write() needs
    // no check of its own. Until the commit the old entry stays in place.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::unregisterItem()
{
    const QFileInfo info(entryPath());
    // exists() follows links, so a link with a missing target looks absent; isSymLink() catches it
    // and lets it be removed. With nothing there the job is already done, which counts as success.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(entryPath());
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}

} // namespace quellix::platform
