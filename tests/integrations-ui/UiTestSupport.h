#pragma once

// Shared by the tests of the integration windows and the wizard: actions that finish on a
// manual timer source, a user's close of a window, and a clock that follows the manual timers.

#include "design/TimerDelay.h"
#include "integrations/InstallOutcome.h"
#include "support/ManualTimerSource.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

namespace quellix::test {

// An install that reports `outcome` after `delay` on `timers`, counting its runs.
inline QCoro::Task<InstallOutcome> outcomeAfter(std::shared_ptr<ManualTimerSource> timers,
                                                std::chrono::milliseconds delay, InstallOutcome outcome,
                                                std::shared_ptr<int> runs)
{
    ++*runs;
    TimerDelay wait{timers, delay};
    co_await wait;
    co_return outcome;
}

// A removal that reports `removed` after `delay` on `timers`, counting its runs.
inline QCoro::Task<bool> doneAfter(std::shared_ptr<ManualTimerSource> timers, std::chrono::milliseconds delay,
                                   std::shared_ptr<int> runs, bool removed = true)
{
    ++*runs;
    TimerDelay wait{timers, delay};
    co_await wait;
    co_return removed;
}

// What the window system does when the user closes a window with its close button.
inline void closeByUser(QWidget *window)
{
    window->winId();
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    QCoreApplication::processEvents();
}

inline std::function<std::chrono::milliseconds()> clockOf(const std::shared_ptr<ManualTimerSource> &timers)
{
    return [timers] { return std::chrono::duration_cast<std::chrono::milliseconds>(timers->now()); };
}

} // namespace quellix::test
