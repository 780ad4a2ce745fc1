#pragma once

#include "base/QuellixError.h"
#include "core/CallerContext.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quellix {

namespace detail {
template <typename R>
struct OffThreadState {
    std::optional<R> value;
    std::exception_ptr error;
    std::coroutine_handle<> handle;
    CallerContext caller;
    std::atomic<bool> settled{false};

    // Called once; hands the outcome back to the awaiting coroutine in its own context.
    void settle(std::shared_ptr<OffThreadState> self)
    {
        caller.post([self = std::move(self)] { self->handle.resume(); });
    }
};

// Fails the call when every copy of its Completion is dropped without an outcome
// (work discarded at shutdown), so that no awaiting coroutine is left suspended for ever.
template <typename R>
struct CompletionGuard {
    explicit CompletionGuard(std::shared_ptr<OffThreadState<R>> s) : state(std::move(s)) {}
    CompletionGuard(const CompletionGuard &) = delete;
    CompletionGuard &operator=(const CompletionGuard &) = delete;
    std::shared_ptr<OffThreadState<R>> state;
    ~CompletionGuard()
    {
        if (!state->settled.exchange(true)) {
            state->error = std::make_exception_ptr(QuellixError(QStringLiteral("The work was dropped before it finished")));
            state->settle(state);
        }
    }
};
} // namespace detail

// The other end of an OffThreadCall: the worker settles it exactly once, from any thread.
// Copyable; later settlements are ignored.
template <typename R>
class Completion {
public:
    explicit Completion(std::shared_ptr<detail::OffThreadState<R>> state)
        : m_guard(std::make_shared<detail::CompletionGuard<R>>(std::move(state)))
    {
    }

    void resolve(R value) const
    {
        auto &state = m_guard->state;
        if (state->settled.exchange(true))
            return;
        state->value.emplace(std::move(value));
        state->settle(state);
    }

    void reject(std::exception_ptr error) const
    {
        auto &state = m_guard->state;
        if (state->settled.exchange(true))
            return;
        state->error = std::move(error);
        state->settle(state);
    }

private:
    std::shared_ptr<detail::CompletionGuard<R>> m_guard;
};

// An awaitable that hands `job` to another thread through `dispatch` and resumes the
// awaiting coroutine in its own context (CallerContext) with what the job settled.
// The awaiting thread never blocks.
template <typename R>
class OffThreadCall {
public:
    using Job = std::function<void(Completion<R>)>;
    using Dispatch = void (*)(std::function<void()>);

    OffThreadCall(Dispatch dispatch, Job job)
        : m_dispatch(dispatch), m_job(std::move(job)), m_state(std::make_shared<detail::OffThreadState<R>>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        m_state->caller = CallerContext::current();
        Completion<R> completion(m_state);
        m_dispatch([job = std::move(m_job), completion]() { job(completion); });
    }

    R await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    Dispatch m_dispatch;
    Job m_job;
    std::shared_ptr<detail::OffThreadState<R>> m_state;
};

// A task that awaits `call`. Coroutine bodies in this code base never build lambdas or other
// temporaries inside a co_await expression (g++ 12 destroys such temporaries twice); they
// make the awaitable in an ordinary function and hand it over here.
template <typename R>
QCoro::Task<R> awaitCall(OffThreadCall<R> call)
{
    co_return co_await call;
}

// Dispatches to the global thread pool (CPU work such as decoding).
void dispatchToWorkerPool(std::function<void()> work);

// Runs the job at once, on the awaiting thread, for jobs that only start work elsewhere.
void dispatchInline(std::function<void()> work);

} // namespace quellix
