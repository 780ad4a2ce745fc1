#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace quellix::test {

// Everything under a folder, as it is on disk: for each relative path its kind, permission bits
// and content (a file's bytes, a link's target). Links are recorded, never followed.
struct FolderSnapshot {
    struct Entry {
        enum class Kind { file, folder, link, other };
        Kind kind = Kind::other;
        unsigned mode = 0;
        QByteArray content;

        bool operator==(const Entry &) const = default;
    };

    QMap<QString, Entry> entries;

    static FolderSnapshot of(const QString &root);

    // The paths that differ from `other` (missing on either side, or changed), sorted.
    QStringList differencesFrom(const FolderSnapshot &other) const;
    bool operator==(const FolderSnapshot &) const = default;
};

} // namespace quellix::test
