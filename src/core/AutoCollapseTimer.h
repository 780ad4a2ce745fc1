#pragma once

#include "base/TimerSource.h"

#include <functional>
#include <memory>

namespace quellix {

// A one-shot, cancellable delay on the main thread. start() restarts the countdown, cancel()
// stops it, and onCollapse runs once when a countdown ends uncancelled. A running countdown
// holds its timer, so dropping the last outside reference does not stop it.
class AutoCollapseTimer : public std::enable_shared_from_this<AutoCollapseTimer> {
public:
    static std::shared_ptr<AutoCollapseTimer> create(double duration, std::function<void()> onCollapse,
                                                     std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~AutoCollapseTimer();

    void start();
    void cancel();

    double duration() const { return m_duration; }
    bool isRunning() const { return m_task != nullptr; }

private:
    AutoCollapseTimer(double duration, std::function<void()> onCollapse, std::shared_ptr<TimerSource> timers);

    double m_duration;
    std::function<void()> m_onCollapse;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_task;
};

} // namespace quellix
