#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "state/ScheduledTask.h"
#include "state/TaskIntervalControl.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// Runs the registered periodic tasks from repeating timers on the main thread. A run passes
// four gates in order: no modal window (unless the task runs while one is open), single flight per task, a random delay of 0-1000 ms,
// and a time-out race that cancels the task (its tool children are terminated) and waits for
// it to end. Main thread only. Made with create(); a run in flight keeps the scheduler alive
// until it ends, timers and ticks hold it weakly.
class BackgroundTaskScheduler final : public TaskIntervalControl,
                                      public std::enable_shared_from_this<BackgroundTaskScheduler> {
public:
    // What the scheduler takes from outside, so that tests control time, chance and modality.
    struct Environment {
        // Where the repeating timers, the random delay and the time-out timer are scheduled.
        std::shared_ptr<TimerSource> timers;
        // The delay before each run: uniform over 0..1000 ms inclusive.
        std::function<std::chrono::milliseconds()> randomDelay;
        // A monotonic clock for the elapsed time of a run.
        std::function<std::chrono::nanoseconds()> monotonicNow;
        // True while the application shows a modal window; runs of tasks that wait for it to
        // close are skipped then.
        std::function<bool()> hasModalWindow;
    };

    static constexpr std::chrono::milliseconds maximumRandomDelay{1000};

    // Missing members of `environment` take the system's: Qt timers, QRandomGenerator, the
    // steady clock and QGuiApplication::modalWindow().
    static std::shared_ptr<BackgroundTaskScheduler> create(Environment environment = {});
    ~BackgroundTaskScheduler() override;

    BackgroundTaskScheduler(const BackgroundTaskScheduler &) = delete;
    BackgroundTaskScheduler &operator=(const BackgroundTaskScheduler &) = delete;

    // Adds a task while stopped; a task with the same id replaces the earlier one.
    void registerTask(std::shared_ptr<ScheduledTask> task);
    // Installs one repeating timer per task; the first tick comes one period later.
    void start();
    // Removes all timers; runs in flight finish on their own.
    void stop();
    // Overrides a task's period (kept across stop/start); re-times a running task at once.
    void setInterval(const QString &taskId, double newInterval);
    // The same, for the store's demo-flag rule.
    void setInterval(const QString &taskId, std::chrono::milliseconds newInterval) override;
    // Runs a registered task now through the same gates as a tick; ends when the run has
    // ended or was skipped. Works while stopped.
    QCoro::Task<void> triggerTask(QString id);

    bool isRunning() const { return m_isRunning; }
    // The ids that have a timer installed (empty while stopped).
    QStringList scheduledTaskIds() const { return m_timers.keys(); }
    // The ids whose run has passed the gates and not yet ended.
    QStringList runningTaskIds() const { return m_runningTasks.keys(); }

private:
    class RepeatingTimer;

    explicit BackgroundTaskScheduler(Environment environment);

    void installTimer(const QString &taskId, double period);
    // One timer tick: looks the task up when it fires and runs it; nobody awaits the run.
    static QCoro::Task<void> tick(std::weak_ptr<BackgroundTaskScheduler> weakSelf, QString taskId);
    // One gated, delayed and time-limited run. The caller keeps the scheduler alive.
    QCoro::Task<void> runTask(std::shared_ptr<ScheduledTask> task);
    // Races the task's run against a timer of `seconds`; true when the timer won. Returns only
    // once the run has ended.
    QCoro::Task<bool> withTaskTimeout(double seconds, std::shared_ptr<ScheduledTask> task);

    Environment m_environment;
    OLogger m_log;
    QMap<QString, std::shared_ptr<ScheduledTask>> m_tasks;
    QHash<QString, std::shared_ptr<RepeatingTimer>> m_timers;
    // Task id -> the run that holds it, so that a run that outlived stop() removes only itself.
    QHash<QString, quint64> m_runningTasks;
    quint64 m_runCounter = 0;
    bool m_isRunning = false;
    QHash<QString, double> m_intervalOverrides;
};

} // namespace quellix
