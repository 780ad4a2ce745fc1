#pragma once

#include "base/QuellixError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <sys/types.h>
#include <optional>

namespace quellix {

// Reading and writing a file that belongs to another program (a coding agent's
// configuration). Writes are atomic: the bytes go to a temporary file beside the final one,
// which then replaces it in one rename, so a reader (or a crash) sees the old file or the new
// one, never a mix. A symbolic link is written through to its target and stays a link; the
// target keeps its permission bits.
namespace AgentConfigFile {

// The outcome of reading a whole file.
struct ReadResult {
    std::optional<QByteArray> bytes;   // none when reading failed
    QString error;                     // why, when it failed
};

// True when anything (a file, a folder, a link, even a dangling one) is at `path`.
bool exists(const QString &path);

ReadResult read(const QString &path);

// The file a write to `path` lands in: `path` itself, or the end of its chain of symbolic
// links (a dangling link names the file it would create).
QString writeTarget(const QString &path);

// Writes `bytes` atomically to `path` (through links). An existing target keeps its mode;
// a new file gets `modeForNewFile` when given, otherwise the usual mode of a new file. No
// folder is created. Returns false with `error` set when anything fails; the old file is
// then as it was.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error,
                     std::optional<mode_t> modeForNewFile = std::nullopt);

// The permission bits of what `path` resolves to, or none when nothing is there.
std::optional<mode_t> permissionBits(const QString &path);

// Parses a JSON document whose top level must be an object. `parseError` is set when the
// bytes are not JSON; `notAnObject` when they are, but the top level is something else.
struct JsonObjectResult {
    std::optional<QJsonObject> object;
    QString parseError;
    bool notAnObject = false;
};
JsonObjectResult parseJsonObject(const QByteArray &bytes);

// Pretty-printed JSON with member names sorted at every level.
QByteArray serialiseJson(const QJsonObject &document);

// A file operation's failure, attached to log lines.
class FileError : public QuellixError {
public:
    using QuellixError::QuellixError;
};

} // namespace AgentConfigFile

} // namespace quellix
