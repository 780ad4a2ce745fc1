#include "base/TimerSource.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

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

// A one-shot timerfd on CLOCK_BOOTTIME, watched by the main thread's event loop. That clock
// keeps counting while the machine sleeps, so a deadline that passed during a suspend fires as
// soon as the machine wakes. When the kernel refuses the timer, a Qt timer stands in.
class BootTimeTimerHandle final : public TimerHandle {
public:
    BootTimeTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        itimerspec spec{};
        const qint64 ms = std::max<qint64>(delay.count(), 0);
        spec.it_value.tv_sec = time_t(ms / 1000);
        spec.it_value.tv_nsec = long(ms % 1000) * 1000000L;
        if (ms == 0)
            spec.it_value.tv_nsec = 1;   // zero would disarm it
        if (m_fd < 0 || ::timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
            closeDescriptor();
            m_fallback = std::make_unique<QtTimerHandle>(delay, std::move(callback));
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this, callback = std::move(callback)] {
                             quint64 expirations = 0;
                             if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
                                 return;
                             stop();
                             callback();
                         });
    }

    // Unlike the Qt handle, the timer belongs to the handle: dropping it cancels it.
    ~BootTimeTimerHandle() override { stop(); }

    void cancel() override
    {
        stop();
        if (m_fallback)
            m_fallback->cancel();
    }

private:
    void stop()
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();   // it may be running its own signal right now
            m_notifier = nullptr;
        }
        closeDescriptor();
    }
    void closeDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::unique_ptr<QtTimerHandle> m_fallback;
};

class BootTimeTimerSource final : public TimerSource {
public:
    std::shared_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_shared<BootTimeTimerHandle>(delay, std::move(callback));
    }
    std::chrono::nanoseconds now() const override { return clockNow(CLOCK_BOOTTIME); }
};

} // namespace

std::shared_ptr<TimerSource> TimerSource::bootTime()
{
    static const std::shared_ptr<TimerSource> instance = std::make_shared<BootTimeTimerSource>();
    return instance;
}

std::shared_ptr<TimerSource> TimerSource::system()
{
    static const std::shared_ptr<TimerSource> instance = std::make_shared<QtTimerSource>();
    return instance;
}

} // namespace quellix
