/*
 * Reads and replaces the implementation through one shared slot, chosen by the interface and its
 * Linux class, so both functions must name the same pair.
 */
#include "platform/DesktopSwitches.h"

#include "platform/LinuxDesktopSwitches.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

DesktopSwitches &DesktopSwitches::instance()
{
    return ServiceSlot<DesktopSwitches, LinuxDesktopSwitches>::shared().get();
}

void DesktopSwitches::setInstance(DesktopSwitches *replacement)
{
    ServiceSlot<DesktopSwitches, LinuxDesktopSwitches>::shared().set(replacement);
}

} // namespace quellix::platform
