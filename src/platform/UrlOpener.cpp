/*
 * Routes both accessors through one ServiceSlot, so setInstance() decides which opener later
 * instance() calls return.
 */
#include "platform/UrlOpener.h"

#include "platform/LinuxUrlOpener.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

UrlOpener &UrlOpener::instance()
{
    return ServiceSlot<UrlOpener, LinuxUrlOpener>::shared().get();
}

void UrlOpener::setInstance(UrlOpener *replacement)
{
    ServiceSlot<UrlOpener, LinuxUrlOpener>::shared().set(replacement);
}

} // namespace quellix::platform
