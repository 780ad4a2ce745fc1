#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

namespace quellix {

// How a caller ends a tool run early: a stop token (request_stop() on its source cancels
// the run) and/or a deadline. A run that is cancelled or passes its deadline terminates its
// child's whole process group (SIGTERM, then SIGKILL after a short grace), waits until it is
// reaped, and fails with ProcessLaunchError (cancelled / timedOut). Every run has a deadline:
// a control without one ends the run `defaultTimeLimit` after it starts, so a hung tool never
// holds its caller for ever.
struct RunControl {
    static constexpr std::chrono::seconds defaultTimeLimit{120};

    std::stop_token stopToken;
    std::optional<std::chrono::steady_clock::time_point> deadline;

    // A run that may take at most `limit` from now.
    static RunControl timeout(std::chrono::milliseconds limit, std::stop_token stop = {})
    {
        return RunControl{std::move(stop), std::chrono::steady_clock::now() + limit};
    }
    static RunControl stoppable(std::stop_token stop) { return RunControl{std::move(stop), std::nullopt}; }

    // This control with a deadline `limit` from now when it has none of its own.
    RunControl withDefaultDeadline(std::chrono::milliseconds limit = defaultTimeLimit) const
    {
        RunControl bounded = *this;
        if (!bounded.deadline)
            bounded.deadline = std::chrono::steady_clock::now() + limit;
        return bounded;
    }
};

} // namespace quellix
