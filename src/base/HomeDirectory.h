#pragma once

#include <QString>

namespace quellix {

// The account's real home folder, from the user database (independent of $HOME).
// Every path that the app builds under the home folder starts from here.
namespace HomeDirectory {
// The user database is asked once per process (a successful answer is kept); the tests'
// override (testing::overrideHomeDirectory) is read on every call.
QString real();
} // namespace HomeDirectory

} // namespace quellix
