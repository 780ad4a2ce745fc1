#include "design/FrameAnimation.h"

#include <algorithm>

namespace quellix {

FrameAnimation::FrameAnimation(std::shared_ptr<TimerSource> timers) : m_timers(std::move(timers)) {}

FrameAnimation::~FrameAnimation()
{
    stop();
}

void FrameAnimation::setTimerSource(std::shared_ptr<TimerSource> timers)
{
    stop();
    m_timers = std::move(timers);
}

void FrameAnimation::start(std::chrono::milliseconds duration, QEasingCurve curve, std::function<void(double)> onFrame,
                           std::function<void()> onFinished)
{
    stop();
    ++m_generation;
    m_duration = std::max(duration, std::chrono::milliseconds(0));
    m_elapsed = std::chrono::milliseconds(0);
    m_curve = std::move(curve);
    m_onFrame = std::move(onFrame);
    m_onFinished = std::move(onFinished);
    if (m_duration.count() == 0) {
        frame();
        return;
    }
    m_value = m_curve.valueForProgress(0);
    if (m_onFrame)
        m_onFrame(m_value);
    scheduleFrame();
}

void FrameAnimation::stop()
{
    ++m_generation;
    if (m_handle) {
        m_handle->cancel();
        m_handle.reset();
    }
}

void FrameAnimation::scheduleFrame()
{
    // The handle is cancelled by stop() and the destructor, so the callback never outlives us.
    m_handle = m_timers->singleShot(frameInterval, [this] {
        m_handle.reset();
        m_elapsed += frameInterval;
        frame();
    });
}

void FrameAnimation::frame()
{
    const bool last = m_elapsed >= m_duration;
    const double progress = last ? 1.0 : double(m_elapsed.count()) / double(m_duration.count());
    m_value = m_curve.valueForProgress(progress);
    // A callback may stop or restart the animation; then this run goes no further.
    const quint64 generation = m_generation;
    if (m_onFrame)
        m_onFrame(m_value);
    if (generation != m_generation)
        return;
    if (!last) {
        scheduleFrame();
        return;
    }
    ++m_generation;
    if (auto finished = std::move(m_onFinished))
        finished();
}

} // namespace quellix
