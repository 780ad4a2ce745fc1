#pragma once

#include <QString>

namespace quellix {

// The result of an agent installation, returned by the three installers.
enum class InstallOutcome { installed, failed, cancelled, unavailable, cliTooOld };

// The case's name, for log lines and test output.
QString installOutcomeName(InstallOutcome outcome);

} // namespace quellix
