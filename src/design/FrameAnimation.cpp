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
    m_clock.start(*m_timers);
    m_curve = std::move(curve);
    m_onFrame = std::move(onFrame);
    m_onFinished = std::move(onFinished);
    frame();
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
        frame();
    });
}

void FrameAnimation::frame()
{
    const auto elapsed = m_clock.elapsed(*m_timers);
    const bool last = elapsed >= m_duration;
    const double progress = last ? 1.0 : std::chrono::duration<double>(elapsed) / m_duration;
    m_value = m_curve.valueForProgress(progress);
    // A callback may stop or restart the animation; then this run goes no further.
    // The callback is copied first: a restart from inside it replaces m_onFrame while it runs.
    const quint64 generation = m_generation;
    if (const auto onFrame = m_onFrame)
        onFrame(m_value);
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
