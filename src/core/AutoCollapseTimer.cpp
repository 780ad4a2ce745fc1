/*
 * Runs a callback once after a delay that can be restarted or cancelled; m_task is set exactly
 * while a countdown is pending.
 */
#include "core/AutoCollapseTimer.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace quellix {

std::shared_ptr<AutoCollapseTimer> AutoCollapseTimer::create(double duration, std::function<void()> onCollapse,
                                                             std::shared_ptr<TimerSource> timers)
{
    return std::shared_ptr<AutoCollapseTimer>(new AutoCollapseTimer(duration, std::move(onCollapse), std::move(timers)));
}

AutoCollapseTimer::AutoCollapseTimer(double duration, std::function<void()> onCollapse, std::shared_ptr<TimerSource> timers)
    : m_duration(duration), m_onCollapse(std::move(onCollapse)), m_timers(std::move(timers))
{
}

AutoCollapseTimer::~AutoCollapseTimer()
{
    cancel();
}

void AutoCollapseTimer::start()
{
    cancel();
    // Seconds become rounded milliseconds: 0.25 gives 250, and a negative duration gives 0.
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, m_duration) * 1000.0));
    // The pending callback keeps the timer alive until it fires or is cancelled.
    m_task = m_timers->singleShot(delay, [self = shared_from_this()] {
        // Cleared before the callback, so that a start() made inside it keeps its new countdown.
        self->m_task.reset();
        if (self->m_onCollapse)
            self->m_onCollapse();
    });
}

void AutoCollapseTimer::cancel()
{
    // Emptied first, because cancelling may release the last reference to this object, whose
    // destructor calls cancel() again.
    if (auto task = std::exchange(m_task, nullptr))
        task->cancel();
}

} // namespace quellix
