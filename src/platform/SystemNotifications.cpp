/*
 * Forwards both accessors to one shared ServiceSlot: instance() returns the replacement while one
 * is set, and the Linux service again after setInstance(nullptr).
 */
#include "platform/SystemNotifications.h"

#include "platform/LinuxSystemNotifications.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

SystemNotifications &SystemNotifications::instance()
{
    return ServiceSlot<SystemNotifications, LinuxSystemNotifications>::shared().get();
}

void SystemNotifications::setInstance(SystemNotifications *replacement)
{
    ServiceSlot<SystemNotifications, LinuxSystemNotifications>::shared().set(replacement);
}

} // namespace quellix::platform
