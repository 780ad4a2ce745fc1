#pragma once

#include <QEasingCurve>
#include <chrono>

namespace quellix {

// The design's named motions: a duration and an easing curve each. Views play them through
// FrameAnimation on their TimerSource, so a test steps them with a manual source and nothing
// is scheduled once they end.
struct Motion {
    std::chrono::milliseconds duration;
    QEasingCurve::Type curve;

    // A quick change of state in place (a card's phase, a button's look): ease-in-out, 0.15 s.
    static constexpr Motion quickEaseInOut() { return {std::chrono::milliseconds(150), QEasingCurve::InOutQuad}; }
    // The standard ease-in-out (0.35 s): a page or a button that comes or goes.
    static constexpr Motion standardEaseInOut() { return {std::chrono::milliseconds(350), QEasingCurve::InOutQuad}; }
};

} // namespace quellix
