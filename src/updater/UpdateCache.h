#pragma once

#include <QString>
#include <QStringList>

namespace quellix {

// The folder that update downloads are kept in until they are installed
// ($XDG_CACHE_HOME/quellix-desktop/updates), and the rule that keeps it from filling up: the
// process that downloads an archive holds a lock on it (flock) for as long as the archive
// exists, so an archive that nobody holds was left by a process that ended between its download
// and its installation (killed, crashed, the machine switched off), and goes at the next start.
// Archives are up to 512 MiB each.
namespace UpdateCache {

QString folder();

// The name pattern of a download's archive in `folder`, for QTemporaryFile.
QString archiveTemplate(const QString &folder);

// Marks the open archive `fd` as used by a running update until it is closed; false when the
// lock could not be taken.
bool hold(int fd);

struct Sweep {
    QStringList removed;  // file names
    QStringList failures; // "<name>: <reason>"
};

// Removes the archives in `folder` that no running update holds (in this process or another);
// anything else in the folder stays. A missing folder is nothing to do.
Sweep removeStaleArchives(const QString &folder);

} // namespace UpdateCache

} // namespace quellix
