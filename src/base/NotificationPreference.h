#pragma once

namespace quellix {

// Whether the user muted notifications, stored under "NotificationsMuted" (absent or
// unreadable: not muted).
namespace NotificationPreference {
bool isMuted();
void setMuted(bool muted);
bool isEnabled();
} // namespace NotificationPreference

} // namespace quellix
