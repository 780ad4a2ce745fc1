#include "base/TimerSource.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace quellix {

namespace {

std::chrono::nanoseconds clockNow(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Main-thread only: the timer is made, started, fired and cancelled on the main thread.
class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
        : m_timer(new QTimer())
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer = m_timer.data(), callback = std::move(callback)] {
            timer->deleteLater();
            callback();
        });
        m_timer->start(delay);
    }

    ~QtTimerHandle() override = default; // a dropped handle still fires: only cancel() stops it

    void cancel() override
    {
        if (QTimer *timer = m_timer.data()) {
            m_timer.clear();
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class QtTimerSource final : public TimerSource {
public:
    std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_shared<QtTimerHandle>(delay, std::move(callback));
    }
    // Qt's timers run on the monotonic clock.
    std::chrono::nanoseconds now() const override { return clockNow(CLOCK_MONOTONIC); }
};

// Timers on CLOCK_BOOTTIME, on one timerfd watched by the main thread's event loop and armed for
// the earliest pending deadline (a probe arms and cancels one every few seconds: no descriptor
// or notifier is made for it). That clock keeps counting while the machine sleeps, so a deadline
// that passed during a suspend fires as soon as the machine wakes. Main thread only. When the
// kernel refuses the timer, Qt timers stand in.
class BootTimeTimerSource final : public TimerSource, public std::enable_shared_from_this<BootTimeTimerSource> {
public:
    // Made once and never destroyed (see bootTime()): its notifier would outlive the event loop.
    std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    std::chrono::nanoseconds now() const override { return clockNow(CLOCK_BOOTTIME); }

    void cancel(quint64 id)
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->second.id == id) {
                const bool wasFirst = it == m_pending.begin();
                m_pending.erase(it);
                if (wasFirst)
                    arm();
                return;
            }
        }
    }

private:
    struct Pending {
        quint64 id;
        std::function<void()> callback;
    };

    bool ready()
    {
        if (m_fd >= 0)
            return true;
        if (m_failed)
            return false;
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            m_failed = true;
            return false;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { fire(); });
        return true;
    }

    // Arms the descriptor for the earliest deadline, or disarms it when nothing is pending.
    void arm()
    {
        itimerspec spec{};
        if (!m_pending.empty()) {
            const std::chrono::nanoseconds at = m_pending.begin()->first;
            spec.it_value.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(at).count());
            spec.it_value.tv_nsec = long((at - std::chrono::seconds(spec.it_value.tv_sec)).count());
            if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
                spec.it_value.tv_nsec = 1;   // zero would disarm it
        }
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    // Runs every callback whose deadline has passed, in deadline order, then arms for the next.
    void fire()
    {
        quint64 expirations = 0;
        (void)!::read(m_fd, &expirations, sizeof expirations);
        const std::shared_ptr<BootTimeTimerSource> keep = shared_from_this();
        for (;;) {
            if (m_pending.empty() || m_pending.begin()->first > now())
                break;
            std::function<void()> callback = std::move(m_pending.begin()->second.callback);
            m_pending.erase(m_pending.begin());
            callback();   // may add or cancel timers
        }
        arm();
    }

    int m_fd = -1;
    bool m_failed = false;
    QSocketNotifier *m_notifier = nullptr;
    std::multimap<std::chrono::nanoseconds, Pending> m_pending;   // deadline on CLOCK_BOOTTIME
    quint64 m_nextId = 1;
};

// Unlike the Qt handle, the timer belongs to the handle: dropping it cancels it.
class BootTimeTimerHandle final : public TimerHandle {
public:
    BootTimeTimerHandle(std::weak_ptr<BootTimeTimerSource> source, quint64 id) : m_source(std::move(source)), m_id(id) {}
    ~BootTimeTimerHandle() override { cancel(); }
    void cancel() override
    {
        if (const std::shared_ptr<BootTimeTimerSource> source = m_source.lock())
            source->cancel(m_id);
        m_source.reset();
    }

private:
    std::weak_ptr<BootTimeTimerSource> m_source;
    quint64 m_id;
};

// A Qt timer standing in, owned by its handle like a boot-time one.
class OwnedQtTimerHandle final : public TimerHandle {
public:
    OwnedQtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback) : m_timer(delay, std::move(callback)) {}
    ~OwnedQtTimerHandle() override { m_timer.cancel(); }
    void cancel() override { m_timer.cancel(); }

private:
    QtTimerHandle m_timer;
};

std::shared_ptr<TimerHandle> BootTimeTimerSource::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    if (!ready())
        return std::make_shared<OwnedQtTimerHandle>(delay, std::move(callback));
    const quint64 id = m_nextId++;
    const auto at = now() + std::chrono::milliseconds(std::max<qint64>(delay.count(), 0));
    const auto placed = m_pending.emplace(at, Pending{id, std::move(callback)});
    if (placed == m_pending.begin())
        arm();
    return std::make_shared<BootTimeTimerHandle>(weak_from_this(), id);
}

} // namespace

std::shared_ptr<TimerSource> TimerSource::bootTime()
{
    // Never destroyed: its descriptor and notifier serve the whole process.
    static const auto *instance = new std::shared_ptr<BootTimeTimerSource>(std::make_shared<BootTimeTimerSource>());
    return *instance;
}

std::shared_ptr<TimerSource> TimerSource::system()
{
    static const std::shared_ptr<TimerSource> instance = std::make_shared<QtTimerSource>();
    return instance;
}

} // namespace quellix
