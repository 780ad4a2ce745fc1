#pragma once

#include "base/TimerSource.h"

#include <QEasingCurve>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// Plays a progress from 0 to 1 over a duration along an easing curve (a spring's curve goes
// past 1 and back), one frame every 16 ms on a TimerSource, so that tests step it with a manual
// timer source. Time is counted in frames: a late frame stretches the animation a little
// instead of skipping ahead. Nothing is scheduled while it is not running.
class FrameAnimation {
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    explicit FrameAnimation(std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~FrameAnimation();
    FrameAnimation(const FrameAnimation &) = delete;
    FrameAnimation &operator=(const FrameAnimation &) = delete;

    void setTimerSource(std::shared_ptr<TimerSource> timers);

    // Restarts from 0: `onFrame` gets the eased progress at once and on every frame;
    // `onFinished` runs after the last frame, which always reports the curve's value at 1.
    void start(std::chrono::milliseconds duration, QEasingCurve curve, std::function<void(double)> onFrame,
               std::function<void()> onFinished = {});
    // Stops where it is; `onFinished` does not run.
    void stop();
    bool isRunning() const { return m_handle != nullptr; }
    // Eased progress of the last frame.
    double value() const { return m_value; }

private:
    void scheduleFrame();
    void frame();

    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TimerHandle> m_handle;
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_elapsed{0};
    QEasingCurve m_curve;
    std::function<void(double)> m_onFrame;
    std::function<void()> m_onFinished;
    double m_value = 0;
    quint64 m_generation = 0;
};

} // namespace quellix
