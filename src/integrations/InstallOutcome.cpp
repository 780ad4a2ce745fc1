/*
 * Maps each installation outcome to a fixed text that matches its enumerator's spelling.
 */
#include "integrations/InstallOutcome.h"

namespace quellix {

QString installOutcomeName(InstallOutcome outcome)
{
    switch (outcome) {
    case InstallOutcome::installed:
        return QStringLiteral("installed");
    case InstallOutcome::failed:
        return QStringLiteral("failed");
    case InstallOutcome::cancelled:
        return QStringLiteral("cancelled");
    case InstallOutcome::unavailable:
        return QStringLiteral("unavailable");
    case InstallOutcome::cliTooOld:
        return QStringLiteral("cliTooOld");
    }
    // Reached only by a value outside the enumeration, since each listed case returns above.
    return QString();
}

} // namespace quellix
