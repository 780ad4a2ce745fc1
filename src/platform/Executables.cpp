/*
 * Lookup and replacement share one slot; with different template arguments in the two functions, a
 * replacement would never reach instance().
 */
#include "platform/Executables.h"

#include "platform/LinuxExecutables.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

Executables &Executables::instance()
{
    return ServiceSlot<Executables, LinuxExecutables>::shared().get();
}

void Executables::setInstance(Executables *replacement)
{
    ServiceSlot<Executables, LinuxExecutables>::shared().set(replacement);
}

} // namespace quellix::platform
