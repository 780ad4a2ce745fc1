/*
 * Hands out and replaces the shared pointer source, counting replacements so that holders of
 * monitor tokens can tell when theirs are out of date.
 */
#include "platform/PointerSource.h"

#include "platform/LinuxPointerSource.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

PointerSource &PointerSource::instance()
{
    return ServiceSlot<PointerSource, LinuxPointerSource>::shared().get();
}

namespace {
quint64 g_generation = 0; // main thread only
} // namespace

void PointerSource::setInstance(PointerSource *replacement)
{
    ServiceSlot<PointerSource, LinuxPointerSource>::shared().set(replacement);
    // Counts each call, even one that passes the same source again.
    ++g_generation;
}

quint64 PointerSource::instanceGeneration()
{
    return g_generation;
}

} // namespace quellix::platform
