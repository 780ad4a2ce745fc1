#include "state/BackgroundTaskScheduler.h"

#include "base/DebugLine.h"
#include "base/QuellixError.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <cmath>
#include <coroutine>
#include <stop_token>

namespace quellix {

namespace {

// Seconds as the log lines write a period: a decimal with at least one fractional digit.
QString periodText(double seconds)
{
    if (std::isfinite(seconds) && seconds == std::trunc(seconds) && std::abs(seconds) < 1e15)
        return QString::number(seconds, 'f', 1);
    return QString::number(seconds, 'g', 15);
}

QString elapsedText(std::chrono::nanoseconds elapsed)
{
    return QString::number(double(elapsed.count()) / 1e9, 'f', 3) + QStringLiteral(" seconds");
}

// A period or time-out in whole milliseconds for the timer source. A finite, non-negative value
// is expected; anything else counts as 0. Periods are at least 1 ms, so a timer never spins.
std::chrono::milliseconds toMilliseconds(double seconds, std::chrono::milliseconds floor)
{
    if (!std::isfinite(seconds) || seconds * 1000 < double(floor.count()))
        return floor;
    constexpr double limit = 1e15; // far beyond any period, well inside the 64-bit range
    return std::chrono::milliseconds(qint64(std::llround(std::min(seconds * 1000, limit))));
}

// Suspends the awaiting coroutine for `delay` on the timer source; resumes on the main thread.
struct Delay {
    std::shared_ptr<TimerSource> timers;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        timers->singleShot(delay, [awaiting] { awaiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

// Re-arms a single shot of the timer source after every firing, so the ticks come one period
// apart whatever the runs do. Cancelling it stops the ticks at once.
class BackgroundTaskScheduler::RepeatingTimer : public std::enable_shared_from_this<RepeatingTimer> {
public:
    RepeatingTimer(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds period, std::function<void()> onTick)
        : m_timers(std::move(timers)), m_period(period), m_onTick(std::move(onTick))
    {
    }

    void arm()
    {
        std::weak_ptr<RepeatingTimer> weak = weak_from_this();
        m_handle = m_timers->singleShot(m_period, [weak] {
            if (const std::shared_ptr<RepeatingTimer> self = weak.lock()) {
                self->arm();
                self->m_onTick();
            }
        });
    }

    void cancel()
    {
        if (m_handle)
            m_handle->cancel();
        m_handle.reset();
    }

private:
    std::shared_ptr<TimerSource> m_timers;
    std::chrono::milliseconds m_period;
    std::function<void()> m_onTick;
    std::shared_ptr<TimerHandle> m_handle;
};

std::shared_ptr<BackgroundTaskScheduler> BackgroundTaskScheduler::create(Environment environment)
{
    if (!environment.timers)
        environment.timers = TimerSource::system();
    if (!environment.randomDelay) {
        environment.randomDelay = [] {
            return std::chrono::milliseconds(QRandomGenerator::global()->bounded(qint64(maximumRandomDelay.count()) + 1));
        };
    }
    if (!environment.monotonicNow) {
        environment.monotonicNow = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    if (!environment.hasModalWindow)
        environment.hasModalWindow = [] { return QGuiApplication::modalWindow() != nullptr; };
    return std::shared_ptr<BackgroundTaskScheduler>(new BackgroundTaskScheduler(std::move(environment)));
}

BackgroundTaskScheduler::BackgroundTaskScheduler(Environment environment)
    : m_environment(std::move(environment)), m_log(LoggerFactory::logger(QStringLiteral("scheduler")))
{
}

BackgroundTaskScheduler::~BackgroundTaskScheduler()
{
    stop();
}

void BackgroundTaskScheduler::registerTask(std::shared_ptr<ScheduledTask> task)
{
    if (!task)
        return;
    if (m_isRunning) {
        m_log.error(QStringLiteral("Cannot register tasks while scheduler is running"));
        return;
    }
    const QString id = task->id();
    const double interval = task->interval();
    m_tasks.insert(id, std::move(task));
    m_log.debug(QStringLiteral("Registered task: ") + id + QStringLiteral(" (every ") + periodText(interval)
                + QStringLiteral("s)"));
}

void BackgroundTaskScheduler::start()
{
    if (m_isRunning)
        return;
    if (m_tasks.isEmpty()) {
        m_log.error(QStringLiteral("No tasks registered"));
        return;
    }
    m_isRunning = true;
    m_log.debug(QStringLiteral("Starting ") + QString::number(m_tasks.size()) + QStringLiteral(" scheduled task(s)"));
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        installTimer(it.key(), m_intervalOverrides.value(it.key(), it.value()->interval()));
}

void BackgroundTaskScheduler::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    m_log.debug(QStringLiteral("Stopping scheduler"));
    for (const std::shared_ptr<RepeatingTimer> &timer : std::as_const(m_timers))
        timer->cancel();
    m_timers.clear();
    m_runningTasks.clear();
}

void BackgroundTaskScheduler::setInterval(const QString &taskId, double newInterval)
{
    m_intervalOverrides.insert(taskId, newInterval);
    if (!m_isRunning || !m_tasks.contains(taskId))
        return;
    installTimer(taskId, newInterval);
    m_log.debug(QStringLiteral("Updated interval for ") + taskId + QStringLiteral(": ") + periodText(newInterval)
                + QStringLiteral("s"));
}

void BackgroundTaskScheduler::setInterval(const QString &taskId, std::chrono::milliseconds newInterval)
{
    setInterval(taskId, double(newInterval.count()) / 1000);
}

void BackgroundTaskScheduler::installTimer(const QString &taskId, double period)
{
    if (const std::shared_ptr<RepeatingTimer> old = m_timers.take(taskId))
        old->cancel();
    std::weak_ptr<BackgroundTaskScheduler> weakSelf = weak_from_this();
    auto timer = std::make_shared<RepeatingTimer>(m_environment.timers, toMilliseconds(period, std::chrono::milliseconds(1)),
                                                  [weakSelf, taskId] { tick(weakSelf, taskId); });
    timer->arm();
    m_timers.insert(taskId, std::move(timer));
}

QCoro::Task<void> BackgroundTaskScheduler::tick(std::weak_ptr<BackgroundTaskScheduler> weakSelf, QString taskId)
{
    const std::shared_ptr<BackgroundTaskScheduler> self = weakSelf.lock();
    if (!self)
        co_return;
    const std::shared_ptr<ScheduledTask> task = self->m_tasks.value(taskId);
    if (!task)
        co_return;
    QCoro::Task<void> run = self->runTask(task);
    co_await run;
}

QCoro::Task<void> BackgroundTaskScheduler::triggerTask(QString id)
{
    const std::shared_ptr<BackgroundTaskScheduler> self = shared_from_this(); // alive until the run ends
    const std::shared_ptr<ScheduledTask> task = m_tasks.value(id);
    if (!task) {
        m_log.error(QStringLiteral("Task not found: ") + id);
        co_return;
    }
    m_log.debug(QStringLiteral("Manually triggering task: ") + id);
    QCoro::Task<void> run = self->runTask(task);
    co_await run;
}

QCoro::Task<void> BackgroundTaskScheduler::runTask(std::shared_ptr<ScheduledTask> task)
{
    if (!task->runsWhileModal() && m_environment.hasModalWindow())
        co_return;
    const QString id = task->id();
    if (m_runningTasks.contains(id)) {
        m_log.debug(QStringLiteral("[") + id + QStringLiteral("] Skipping - already running"));
        co_return;
    }
    const quint64 run = ++m_runCounter;
    m_runningTasks.insert(id, run);

    // The delay is spent while the id is held, so a delayed run already blocks the next tick.
    const Delay randomDelay{m_environment.timers,
                            std::clamp(m_environment.randomDelay(), std::chrono::milliseconds(0), maximumRandomDelay)};
    co_await randomDelay; // named first: g++ 12 may destroy a temporary awaitable twice

    const std::chrono::nanoseconds started = m_environment.monotonicNow();
    QCoro::Task<bool> race = withTaskTimeout(task->timeout(), task);
    const bool timedOut = co_await race;
    const std::chrono::nanoseconds elapsed = m_environment.monotonicNow() - started;
    if (timedOut)
        m_log.error(QStringLiteral("[") + id + QStringLiteral("] Timed out after ") + elapsedText(elapsed));
    else
        debugLine(m_log, [&] { return QStringLiteral("[") + id + QStringLiteral("] Completed in ") + elapsedText(elapsed); });

    // stop() empties the set; a later start may already have a new run of this id in it.
    const auto holder = m_runningTasks.constFind(id);
    if (holder != m_runningTasks.cend() && holder.value() == run)
        m_runningTasks.erase(holder);
}

QCoro::Task<bool> BackgroundTaskScheduler::withTaskTimeout(double seconds, std::shared_ptr<ScheduledTask> task)
{
    // The timer racer cancels the work when it fires; the work racer ends only when the work
    // has ended, cancelled or not, so the result comes after both.
    struct Race {
        std::stop_source stop;
        bool timedOut = false;
    };
    auto race = std::make_shared<Race>();
    const std::shared_ptr<TimerHandle> timer =
        m_environment.timers->singleShot(toMilliseconds(seconds, std::chrono::milliseconds(0)), [race] {
            race->timedOut = true;
            race->stop.request_stop();
        });
    try {
        QCoro::Task<void> work = task->execute(race->stop.get_token());
        co_await work;
    } catch (const std::exception &error) {
        // execute() must not throw; should one do so, the run still ends cleanly.
        m_log.error(QStringLiteral("[") + task->id() + QStringLiteral("] Error: ") + describeException(error));
    } catch (...) {
        m_log.error(QStringLiteral("[") + task->id() + QStringLiteral("] Error: unknown failure"));
    }
    timer->cancel();
    co_return race->timedOut;
}

} // namespace quellix
