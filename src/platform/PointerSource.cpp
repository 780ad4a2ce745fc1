#include "platform/PointerSource.h"

#include "platform/LinuxPointerSource.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

PointerSource &PointerSource::instance()
{
    return ServiceSlot<PointerSource, LinuxPointerSource>::shared().get();
}

void PointerSource::setInstance(PointerSource *replacement)
{
    ServiceSlot<PointerSource, LinuxPointerSource>::shared().set(replacement);
}

} // namespace quellix::platform
