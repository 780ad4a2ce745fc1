#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// A pending one-shot callback; cancel() guarantees it never runs.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// Where delayed work on the main thread is scheduled. Code that waits or expires takes one,
// so that tests of rules of minutes run in milliseconds (ManualTimerSource in tests/support).
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Runs `callback` on the main thread after `delay` unless the handle is cancelled first.
    virtual std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // The clock these timers run on (an arbitrary origin), so that what is timed and what is
    // drawn between two timers agree: animations read their elapsed time here.
    virtual std::chrono::nanoseconds now() const = 0;

    // Qt's timers on a monotonic clock, which stops while the machine sleeps.
    static std::shared_ptr<TimerSource> system();
    // Timers on CLOCK_BOOTTIME, which keeps counting while the machine sleeps: for deadlines
    // that must pass during a suspend. A handle must be kept until its timer fires; dropping
    // it cancels the timer.
    static std::shared_ptr<TimerSource> bootTime();
};

} // namespace quellix
