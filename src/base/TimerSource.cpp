#include "base/TimerSource.h"

#include <QPointer>
#include <QTimer>

namespace quellix {

namespace {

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
};

} // namespace

std::shared_ptr<TimerSource> TimerSource::system()
{
    static const std::shared_ptr<TimerSource> instance = std::make_shared<QtTimerSource>();
    return instance;
}

} // namespace quellix
