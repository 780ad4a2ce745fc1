#pragma once

#include <QGraphicsEffect>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

namespace quellix {

class ShimmerEffect;

// The one clock of all shimmers: a frame timer that runs only while at least one visible
// shimmer shows its moving band. Every band reads the same phase, so they sweep in step.
class ShimmerTicker : public QObject {
    Q_OBJECT
public:
    static ShimmerTicker &instance();
    static constexpr double period = 1.4;  // seconds per sweep

    bool isRunning() const { return m_timer.isActive(); }
    int subscriberCount() const { return int(m_subscribers.size()); }
    // Phase in [0, 1) at wall-clock time `msecsSinceEpoch`.
    static double phaseAt(qint64 msecsSinceEpoch);
    double phase() const;

    void subscribe(ShimmerEffect *effect);
    void unsubscribe(ShimmerEffect *effect);

private:
    ShimmerTicker();
    QTimer m_timer;
    QSet<ShimmerEffect *> m_subscribers;
};

// Whether shimmers move: off when the app setting or the environment asks to reduce motion.
namespace ReduceMotion {
// "QUELLIX_REDUCE_MOTION" set to 1 or true turns motion off unless the app decided otherwise.
bool isOn();
void set(bool on);
} // namespace ReduceMotion

// The loading highlight over a widget: while active the content shows at 45 % with an opaque
// band sweeping across it every 1.4 s (a steady 45 % with reduced motion); when it ends the
// content fades back in over 0.6 s. Applied with Shimmer::apply; the widget owns the effect.
class ShimmerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr double restingOpacity = 0.45;

    explicit ShimmerEffect(QWidget *target);
    ~ShimmerEffect() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool showsHighlight() const { return m_showsHighlight; }
    double coverOpacity() const { return m_cover; }
    // Whether this shimmer wants frames now (band showing, motion on, target visible).
    bool needsFrames() const;

    // The mask alpha at horizontal position `x` of content `width` wide, at `phase`.
    double maskAlpha(double x, double width, double phase) const;

    // Called by the ticker.
    void tick();

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSubscription();

    QPointer<QWidget> m_target;
    bool m_active = false;
    bool m_showsHighlight = false;
    double m_cover = 1.0;
    QVariantAnimation m_fade;
};

namespace Shimmer {
// Sets (or updates) the shimmer of `widget`; the effect is created on first use.
ShimmerEffect *apply(QWidget *widget, bool isActive);
} // namespace Shimmer

} // namespace quellix
