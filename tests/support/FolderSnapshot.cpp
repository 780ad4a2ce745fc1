/*
 * Walks a folder tree into a map keyed by relative path, so that two snapshots can be compared to
 * find what changed on disk. Hidden and system entries are included.
 */
#include "support/FolderSnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace quellix::test {

FolderSnapshot FolderSnapshot::of(const QString &root)
{
    FolderSnapshot snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat() describes a link itself rather than its target; an entry that cannot be
        // examined, for instance because it has just vanished, is left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        Entry entry;
        // Drops the file type bits: 0100644 becomes 0644.
        entry.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            entry.kind = Entry::Kind::link;
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
            // readlink() adds no terminator, so the returned length cuts off the buffer's unused
            // zeros.
            entry.content = length >= 0 ? target.left(length) : QByteArray();
            // Links therefore compare by target alone.
            entry.mode = 0;
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = Entry::Kind::folder;
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = Entry::Kind::file;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry.content = file.readAll();
        }
        snapshot.entries.insert(QDir(root).relativeFilePath(path), entry);
    }
    return snapshot;
}

QStringList FolderSnapshot::differencesFrom(const FolderSnapshot &other) const
{
    QSet<QString> paths;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        paths.insert(it.key());
    for (auto it = other.entries.cbegin(); it != other.entries.cend(); ++it)
        paths.insert(it.key());
    QStringList differing;
    for (const QString &path : paths) {
        // value() gives a default Entry for a missing path, so contains() is needed to tell that
        // from a real entry equal to the default.
        if (entries.value(path) != other.entries.value(path) || entries.contains(path) != other.entries.contains(path))
            differing.append(path);
    }
    // A QSet has no stable order.
    differing.sort();
    return differing;
}

} // namespace quellix::test
