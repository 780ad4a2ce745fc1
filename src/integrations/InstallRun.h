#pragma once

#include "integrations/InstallOutcome.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quellix {

// At most one installation of one agent at a time: a caller that joins while a run is in
// flight waits for that run and receives its outcome; its own operation never runs.
// Main thread only.
class InstallRun {
public:
    using Operation = std::function<QCoro::Task<InstallOutcome>()>;

    // Runs `operation` unless a run is in flight, and returns the outcome of the run.
    QCoro::Task<InstallOutcome> join(Operation operation);

    bool isRunning() const { return m_inFlight != nullptr; }

private:
    struct Flight {
        std::optional<InstallOutcome> outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct FlightAwaiter {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
        InstallOutcome await_resume() const { return *flight->outcome; }
    };

    static QCoro::Task<InstallOutcome> wait(std::shared_ptr<Flight> flight);
    static QCoro::Task<InstallOutcome> lead(InstallRun *self, std::shared_ptr<Flight> flight, Operation operation);

    std::shared_ptr<Flight> m_inFlight;
};

} // namespace quellix
