#pragma once

#include "base/TimerSource.h"

#include <chrono>
#include <coroutine>
#include <memory>

namespace quellix {

// `TimerDelay wait{timers, 400ms}; co_await wait;` resumes the awaiting coroutine on the main
// thread once the delay has passed on `timers` (at once for a delay of zero or less). The
// timer's handle lives in the awaiting frame, so a manual timer source in tests decides when it
// ends. Name it before awaiting it: g++ 12 may destroy a temporary built inside a co_await
// expression twice (it holds a shared pointer).
struct TimerDelay {
    std::shared_ptr<TimerSource> timers;
    std::chrono::milliseconds delay;
    std::shared_ptr<TimerHandle> handle = {};

    bool await_ready() const noexcept { return delay.count() <= 0 || !timers; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        handle = timers->singleShot(delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace quellix
