#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <stop_token>

namespace quellix {

// A periodic task run by BackgroundTaskScheduler. Instances live on the main thread and are
// shared by reference (the scheduler holds them strongly).
class ScheduledTask {
public:
    virtual ~ScheduledTask();

    // The task's key in the scheduler and the tag of its log lines; unique among registered tasks.
    virtual QString id() const = 0;
    // The task's own repeat period, in seconds. The scheduler may override it (setInterval).
    virtual double interval() const = 0;
    // How long a run may take, in seconds, before it counts as timed out.
    virtual double timeout() const = 0;
    // Whether the task runs while the application shows a modal window. Most periodic work
    // waits for the window to close; a task that brings pages must not.
    virtual bool runsWhileModal() const { return false; }

    // One run, on the main thread. Never throws: the task handles and logs its own failures.
    // `cancel` is requested when the run has timed out; the tool runs the task starts take it,
    // so that their children are terminated and the run ends early.
    virtual QCoro::Task<void> execute(std::stop_token cancel) = 0;
};

} // namespace quellix
