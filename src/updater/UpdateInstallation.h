#pragma once

#include <QString>
#include <optional>

namespace quellix {

// The installation folder an update replaces: the folder that holds bin/quellix-desktop (the
// running executable's folder's parent). It is replaced whole: the new tree is unpacked into a
// sibling folder and the two are exchanged in one rename, so the folder always holds one
// complete build.
//
// Only a folder of the app's own is ever replaced: it must hold nothing but the app's tree
// (bin/quellix-desktop, lib/quellix-desktop/, share/quellix-desktop/, share/applications/ with
// the desktop entry, share/icons/ with the icon it names), so
// that a shared prefix such as /usr or ~/.local is never taken for one, and it and its parent
// must be writable by this user. Anything else (a system package) is not updatable.
namespace UpdateInstallation {

// The executable inside an installation folder.
QString executablePath(const QString &installation);

// None when `folder` holds an installation tree of the app and nothing else, with its
// executable; otherwise what is wrong.
std::optional<QString> checkTree(const QString &folder);

// None when this user can replace the installation at `folder`; otherwise why not.
std::optional<QString> whyNotUpdatable(const QString &folder);

// Makes a new empty folder beside the installation for a new tree (none on failure, with
// `error` set). Leftovers of an earlier interrupted update are removed first.
std::optional<QString> makeSiblingFolder(const QString &installation, QString *error);

// Puts the tree in `sibling` in place of the installation at once and removes the old tree.
// None on success (`leftover` tells when the old tree could not be removed); on failure the
// installation is as it was and `sibling` is removed.
std::optional<QString> replace(const QString &installation, const QString &sibling, QString *leftover = nullptr);

// The version the tree's information file names (share/quellix-desktop/info.json).
QString treeVersion(const QString &folder);

} // namespace UpdateInstallation

} // namespace quellix
