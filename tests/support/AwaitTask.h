#pragma once

// Awaiting coroutine tasks in tests. QCoro::waitFor() never returns when the task throws
// (QCoro 0.8), so awaitTask() runs the task inside a coroutine that catches, and spins a
// local event loop until it ends or a time limit passes:
//
//     auto outcome = test::awaitTask(client->run("identity-self-json", {}));
//     ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
//     auto error = outcome.errorAs<CLIClientError>();   // when it failed
//
// The event loop keeps running while the test waits (timers fire, queued calls run).

#include "base/QuellixError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quellix::test {

template <typename T>
struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    std::optional<Value> value;   // set when the task returned (true for a void task)
    std::exception_ptr error;     // set when it threw
    bool finished = false;        // false when the time limit passed first

    bool ok() const { return finished && !error; }
    bool failed() const { return finished && error; }

    // The error as E when it is one (or derives from one), else none.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    // For failure messages: the error's description, "still running" or "no error".
    std::string errorDescription() const
    {
        if (!finished)
            return "the task did not finish in time";
        if (!error)
            return "no error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return describeException(e).toStdString();
        } catch (...) {
        }
        return "a non-standard exception";
    }
};

namespace detail {
template <typename T>
struct AwaitState {
    TaskOutcome<T> outcome;
    QPointer<QEventLoop> loop;
};

template <typename T>
QCoro::Task<> captureOutcome(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->outcome.value = true;
        } else {
            state->outcome.value.emplace(co_await task);
        }
    } catch (...) {
        state->outcome.error = std::current_exception();
    }
    state->outcome.finished = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

// How long a test waits, by default, for something that is expected to happen: it ends as soon
// as it happens, so the limit is sized for a loaded machine (a sanitised build sharing two busy
// cores with other tests), where a child process or a D-Bus round trip can take many seconds.
inline constexpr std::chrono::milliseconds expectedWithin = std::chrono::minutes(2);

// Waits for `task` while running the event loop; gives up after `limit` (the task then
// carries on by itself and its outcome is dropped).
template <typename T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = expectedWithin)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto capture = detail::captureOutcome<T>(std::move(task), state);
    if (!state->outcome.finished) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    return state->outcome;
}

// Runs the event loop until `condition` holds or `limit` passes; returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = expectedWithin)
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace quellix::test
