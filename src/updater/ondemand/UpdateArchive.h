#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace quellix {

// Unpacking an update archive (a tar file, compressed or not) with libarchive. Every entry is
// checked before anything of it is written: its name must stay inside the target folder (no
// absolute name, no ".." piece), a symbolic link must point inside it (relative, and resolved
// through the links already unpacked, never above the top), and hard links, devices and pipes
// are refused, as is an archive past the limits. Once everything is unpacked, every link is
// followed again through the whole tree (a later link can change where an earlier one leads:
// "x -> ." makes "x/x/../.." climb further than it reads), and one that leaves the folder, or a
// loop of links, refuses the archive.
// A refused entry stops the unpacking; the caller throws the half-filled folder away.
// Permissions keep at most rwxr-xr-x (no set-id bits); owners are never set.
namespace UpdateArchive {

struct Limits {
    qint64 maxEntries = 100'000;
    qint64 maxBytes = qint64(2) << 30; // unpacked bytes
};

// Unpacks into the existing folder `target`; none on success, the reason otherwise. Any thread;
// once `stop` is set the unpacking ends (refused) at its next block.
std::optional<QString> unpack(const QString &archivePath, const QString &target, Limits limits = {},
                              const std::atomic<bool> *stop = nullptr);

// The entry name made relative ("." pieces and empty pieces dropped); none when it escapes
// (absolute, or with a ".." piece). An empty result names the target folder itself.
std::optional<QByteArray> safeRelativePath(const QByteArray &name);

} // namespace UpdateArchive

} // namespace quellix
