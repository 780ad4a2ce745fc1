#pragma once

#include "base/TimerSource.h"

#include <QEasingCurve>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// The time one animation has run, read from the clock of its TimerSource (the clock the
// window's own timers run on, so what is drawn and what is timed agree). The start is put one
// frame back: the state before the start was on screen already, so the first frame drawn after
// it shows one frame of motion, and every later frame shows the time that really passed,
// however late or irregular the ticks.
class AnimationClock {
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    void start(const TimerSource &timers) { m_origin = timers.now() - frameInterval; }
    std::chrono::nanoseconds elapsed(const TimerSource &timers) const { return timers.now() - m_origin; }
    double elapsedSeconds(const TimerSource &timers) const
    {
        return std::chrono::duration<double>(elapsed(timers)).count();
    }

private:
    std::chrono::nanoseconds m_origin{0};
};

// Plays a progress from 0 to 1 over a duration along an easing curve (a spring's curve goes
// past 1 and back) on a TimerSource, so that tests step it with a manual timer source. A frame
// is asked for every 16 ms; each shows the progress at the time that passed since the start
// (AnimationClock), so a late frame skips ahead rather than stretching the animation. Nothing is
// scheduled while it is not running.
class FrameAnimation {
public:
    static constexpr std::chrono::milliseconds frameInterval = AnimationClock::frameInterval;

    explicit FrameAnimation(std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~FrameAnimation();
    FrameAnimation(const FrameAnimation &) = delete;
    FrameAnimation &operator=(const FrameAnimation &) = delete;

    void setTimerSource(std::shared_ptr<TimerSource> timers);

    // Restarts: `onFrame` gets the eased progress at once (one frame in) and on every frame;
    // `onFinished` runs after the last frame, which always reports the curve's value at 1 (at
    // once when the duration is no longer than one frame).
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
    AnimationClock m_clock;
    QEasingCurve m_curve;
    std::function<void(double)> m_onFrame;
    std::function<void()> m_onFinished;
    double m_value = 0;
    quint64 m_generation = 0;
};

} // namespace quellix
