#pragma once

#include <QEasingCurve>
#include <chrono>

namespace quellix {

// A spring described by its response (seconds per oscillation of the undamped spring) and its
// damping fraction (1 = critically damped, below 1 it overshoots). Qt has no spring easing, so
// the spring's exact step response is one custom QEasingCurve, played over the spring's settling
// time. Up to 16 distinct springs get a curve of their own (the app names two).
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;

    // Position at `seconds` after the start, moving from 0 to 1.
    double value(double seconds) const;
    // Velocity (per second) at `seconds`.
    double velocity(double seconds) const;
    // When the spring stays within 0.1 % of its target.
    std::chrono::milliseconds settlingDuration() const;
    // The curve to give a QVariantAnimation whose duration is settlingDuration().
    QEasingCurve easingCurve() const;

    // The island's open and close springs.
    static Spring islandOpen() { return {0.42, 0.8}; }
    static Spring islandClose() { return {0.45, 1.0}; }

private:
    // A millisecond after which the spring never leaves the settling tolerance.
    int boundMs() const;
};

} // namespace quellix
