#include "platform/PointerSource.h"

#include "platform/LinuxPointerSource.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<PointerSource, LinuxPointerSource> &slot()
{
    static auto *s = new ServiceSlot<PointerSource, LinuxPointerSource>();
    return *s;
}
} // namespace

PointerSource &PointerSource::instance()
{
    return slot().get();
}

void PointerSource::setInstance(PointerSource *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
