#pragma once

#include <QString>
#include <optional>

namespace quellix {

// Removes what is at `path` without ever following a symbolic link: a link is removed as a
// link (its target stays), a file is removed, a folder is removed with all its contents, each
// entry inside removed the same way. Folders are opened relative to their parent with
// O_NOFOLLOW, so a folder swapped for a link halfway is refused rather than followed.
// Returns the failure's description (the first one met), or none on success.
std::optional<QString> removeItem(const QString &path);

} // namespace quellix
