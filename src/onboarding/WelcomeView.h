#pragma once

#include "base/TimerSource.h"

#include <QWidget>

namespace quellix {

class AnimationView;

// The card the island greets a new user with once the wizard has ended: the "load" animation
// looping in an `animationSize` square, "You're all set!" and how the island is opened, closed
// and dismissed (and, on a desktop without a tray host, how to reach the app again). 490 points
// wide, the island's body margins around it. No state of its own.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 490;

    explicit WelcomeView(qreal animationSize, QWidget *parent = nullptr,
                         std::shared_ptr<TimerSource> timers = TimerSource::system());
    AnimationView *animation() const { return m_animation; }
    // The line shown when the desktop has no tray host.
    static QString noTrayHint();

private:
    AnimationView *m_animation;
};

} // namespace quellix
