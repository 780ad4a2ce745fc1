/*
 * Negates the flag on both write and read, so setEnabled(true) stores false and isEnabled() turns
 * that back into true; the two negations must stay paired.
 */
#include "base/PreReleaseUpdatesPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kPublicOnlyKey = QStringLiteral("PublicReleasesOnly");
}

bool PreReleaseUpdatesPreference::isEnabled()
{
    return !Settings::readBool(kPublicOnlyKey).value_or(false);
}

void PreReleaseUpdatesPreference::setEnabled(bool enabled)
{
    Settings::write(kPublicOnlyKey, !enabled);
}

} // namespace quellix
