#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace quellix {

// A completion any number of coroutines can await, unlike a QCoro task (awaited once).
// Copies share one state. complete() resumes every waiter, in the order they began waiting,
// on the completing thread; awaiting after completion does not suspend. The owner of the work
// completes it on every path (SharedCompletion::Guard), so no waiter is left suspended.
// Single-threaded: waiters and the completer are on one thread.
class SharedCompletion {
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedCompletion() : m_state(std::make_shared<State>()) {}

    bool isComplete() const { return m_state->done; }
    // The same completion (copies of one another).
    bool operator==(const SharedCompletion &other) const { return m_state == other.m_state; }

    // Idempotent: only the first call resumes anyone.
    void complete() const
    {
        if (m_state->done)
            return;
        m_state->done = true;
        const std::shared_ptr<State> keep = m_state;  // a waiter may drop the last other copy
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(keep->waiters);
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    // Holds only a raw pointer (trivially destructible, as g++ 12 wants of temporaries in a
    // co_await expression); the awaited SharedCompletion keeps the state alive.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) const { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return Awaiter{m_state.get()}; }

    // Completes on destruction: put one in the frame of the work's coroutine.
    class Guard;

private:
    std::shared_ptr<State> m_state;
};

class SharedCompletion::Guard {
public:
    explicit Guard(SharedCompletion completion) : m_completion(std::move(completion)) {}
    ~Guard() { m_completion.complete(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    SharedCompletion m_completion;
};

} // namespace quellix
