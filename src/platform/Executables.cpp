#include "platform/Executables.h"

#include "platform/LinuxExecutables.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<Executables, LinuxExecutables> &slot()
{
    static auto *s = new ServiceSlot<Executables, LinuxExecutables>();
    return *s;
}
} // namespace

Executables &Executables::instance()
{
    return slot().get();
}

void Executables::setInstance(Executables *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
