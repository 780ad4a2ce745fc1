#pragma once

#include "base/QuellixError.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <optional>

namespace quellix {

// Reading and writing a file that belongs to another program (a coding agent's
// configuration). Writes are atomic: the bytes go to a temporary file beside the final one,
// which then replaces it in one rename, so a reader (or a crash) sees the old file or the new
// one, never a mix. A symbolic link is written through to its target and stays a link; the
// target keeps its permission bits. Every function may run on any thread.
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

// The mode of a file we create in a user's folder: readable by its owner alone.
constexpr mode_t kNewFileMode = 0600;

// What the name of our temporary file beside `target` starts with: the target's name and
// ".quellix-tmp-". The rest is the writing process's id, a dash and a random suffix.
QString temporaryPrefix(const QString &target);

// Why a write to `path` (through links) must not happen, or none when it may: an existing
// target that its owner may not write (the user made it read-only), or one owned by another
// user or group that this process could not give the new file (ownership is kept, never
// taken over), or a folder that would have to take the temporary file and that its owner (or
// this process) may not write. Nothing is written; every function that writes an agent's file
// asks first.
std::optional<QString> writeRefusal(const QString &path);

// Why removing what is at `path` (a folder with everything in it, never through a link) must
// not happen, or none when it may (also when nothing is there): the folder holding it, or a
// folder inside it, that its owner or this process may not write or search. Nothing changes.
std::optional<QString> removalRefusal(const QString &path);

// A removal's two passes over the agents' files: `check` reads and decides but writes
// nothing, failing where the write would be refused; `apply` does it.
enum class Pass { check, apply };

// Writes `bytes` atomically to `path` (through links). An existing target keeps its mode,
// its owner and its group; a new file gets `modeForNewFile`. A target that writeRefusal()
// refuses is left as it is. No folder is created. Before writing, temporary files of ours
// that an earlier write left beside the target (its process was killed) are removed.
// Returns false with `error` set when anything fails; the old file is then as it was.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error,
                     mode_t modeForNewFile = kNewFileMode);

// The permission bits of what `path` resolves to, or none when nothing is there.
std::optional<mode_t> permissionBits(const QString &path);

// A file operation's failure, attached to log lines.
class FileError : public QuellixError {
public:
    using QuellixError::QuellixError;
};

} // namespace AgentConfigFile

} // namespace quellix
