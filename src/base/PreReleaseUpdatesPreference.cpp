#include "base/PreReleaseUpdatesPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kKey = QStringLiteral("PublicReleasesOnly");
}

bool PreReleaseUpdatesPreference::isEnabled()
{
    return !Settings::readBool(kKey).value_or(false);
}

void PreReleaseUpdatesPreference::setEnabled(bool enabled)
{
    Settings::write(kKey, !enabled);
}

} // namespace quellix
