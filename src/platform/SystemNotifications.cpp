#include "platform/SystemNotifications.h"

#include "platform/LinuxSystemNotifications.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<SystemNotifications, LinuxSystemNotifications> &slot()
{
    static auto *s = new ServiceSlot<SystemNotifications, LinuxSystemNotifications>();
    return *s;
}
} // namespace

SystemNotifications &SystemNotifications::instance()
{
    return slot().get();
}

void SystemNotifications::setInstance(SystemNotifications *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
