/*
 * Keeps one stored mute flag and asks Settings for it on each call; isEnabled() is derived from it
 * and has no key of its own.
 */
#include "base/NotificationPreference.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kMutedKey = QStringLiteral("NotificationsMuted");
}

bool NotificationPreference::isMuted()
{
    return Settings::readBool(kMutedKey).value_or(false);
}

void NotificationPreference::setMuted(bool muted)
{
    Settings::write(kMutedKey, muted);
}

bool NotificationPreference::isEnabled()
{
    return !isMuted();
}

} // namespace quellix
