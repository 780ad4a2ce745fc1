#pragma once

#include <QString>

namespace quellix {

// The account's real home folder, from the user database (independent of $HOME).
// Every path that the app builds under the home folder starts from here.
namespace HomeDirectory {
// Computed on every read; never cached.
QString real();
} // namespace HomeDirectory

} // namespace quellix
