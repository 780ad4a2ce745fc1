#include "platform/DesktopSwitches.h"

#include "platform/LinuxDesktopSwitches.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<DesktopSwitches, LinuxDesktopSwitches> &slot()
{
    static auto *s = new ServiceSlot<DesktopSwitches, LinuxDesktopSwitches>();
    return *s;
}
} // namespace

DesktopSwitches &DesktopSwitches::instance()
{
    return slot().get();
}

void DesktopSwitches::setInstance(DesktopSwitches *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
