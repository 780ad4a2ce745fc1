#include "base/FreeMemoryRelease.h"

#include <malloc.h>

namespace quellix {

FreeMemoryRelease::FreeMemoryRelease(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds delay,
                                     Release release)
    : m_timers(std::move(timers)), m_delay(delay), m_release(std::move(release))
{
}

FreeMemoryRelease::~FreeMemoryRelease()
{
    if (m_pending)
        m_pending->cancel();
}

void FreeMemoryRelease::releaseSoon()
{
    if (m_pending)
        return;
    // The handle is cancelled by the destructor, so the callback never outlives this object.
    m_pending = m_timers->singleShot(m_delay, [this] {
        m_pending.reset();
        m_release();
    });
}

FreeMemoryRelease::Release FreeMemoryRelease::systemRelease()
{
    return [] { ::malloc_trim(0); };
}

} // namespace quellix
