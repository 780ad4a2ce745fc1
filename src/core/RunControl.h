#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

namespace quellix {

// How a caller ends a tool run early: a stop token (request_stop() on its source cancels
// the run) and/or a deadline. A run that is cancelled or passes its deadline terminates its
// child (SIGTERM, then SIGKILL after a short grace), waits until it is reaped, and fails with
// ProcessLaunchError (cancelled / timedOut). The default value never ends a run early.
struct RunControl {
    std::stop_token stopToken;
    std::optional<std::chrono::steady_clock::time_point> deadline;

    // A run that may take at most `limit` from now.
    static RunControl timeout(std::chrono::milliseconds limit, std::stop_token stop = {})
    {
        return RunControl{std::move(stop), std::chrono::steady_clock::now() + limit};
    }
    static RunControl stoppable(std::stop_token stop) { return RunControl{std::move(stop), std::nullopt}; }
};

} // namespace quellix
