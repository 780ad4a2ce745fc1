#include "base/NotificationPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kKey = QStringLiteral("NotificationsMuted");
}

bool NotificationPreference::isMuted()
{
    return Settings::readBool(kKey).value_or(false);
}

void NotificationPreference::setMuted(bool muted)
{
    Settings::write(kKey, muted);
}

bool NotificationPreference::isEnabled()
{
    return !isMuted();
}

} // namespace quellix
