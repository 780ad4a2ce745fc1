#pragma once

#include "base/TimerSource.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// Hands the heap's free pages back to the system. The C library keeps memory that was freed for
// later reuse, so a resident app that built its start-up graph or took in a large update would
// otherwise hold that peak for as long as it runs. Requests are gathered: one release runs
// `delay` after the first request that none has answered yet, on the given timer source, so a
// burst of updates costs one release once it is over.
class FreeMemoryRelease {
public:
    using Release = std::function<void()>;

    explicit FreeMemoryRelease(std::shared_ptr<TimerSource> timers,
                               std::chrono::milliseconds delay = std::chrono::seconds(2),
                               Release release = systemRelease());
    ~FreeMemoryRelease();
    FreeMemoryRelease(const FreeMemoryRelease &) = delete;
    FreeMemoryRelease &operator=(const FreeMemoryRelease &) = delete;

    void releaseSoon();
    bool isPending() const { return m_pending != nullptr; }

    // malloc_trim(0): every arena's free memory back to the system.
    static Release systemRelease();

private:
    std::shared_ptr<TimerSource> m_timers;
    std::chrono::milliseconds m_delay;
    Release m_release;
    std::shared_ptr<TimerHandle> m_pending;
};

} // namespace quellix
