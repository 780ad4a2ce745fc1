#include "platform/UrlOpener.h"

#include "platform/LinuxUrlOpener.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<UrlOpener, LinuxUrlOpener> &slot()
{
    static auto *s = new ServiceSlot<UrlOpener, LinuxUrlOpener>();
    return *s;
}
} // namespace

UrlOpener &UrlOpener::instance()
{
    return slot().get();
}

void UrlOpener::setInstance(UrlOpener *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
