#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace quellix {

// The one thread that reads and writes the coding agents' files, so that the main thread
// never waits for a disk or parses a big file (".claude.json" grows with the agent's
// history). Work runs one piece at a time, in the order it was handed over, so one of the
// app's read-edit-write passes over a file never interleaves with another.
namespace AgentFileWorker {

QThreadPool &pool();

// Runs `work` on the worker; the awaiting coroutine resumes on its own thread with the result.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> run(Work work)
{
    using Result = std::invoke_result_t<Work>;
    QFuture<Result> future = QtConcurrent::run(&pool(), std::move(work));
    if constexpr (std::is_void_v<Result>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace AgentFileWorker

} // namespace quellix
