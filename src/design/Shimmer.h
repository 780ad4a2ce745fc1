#pragma once

#include <QGraphicsEffect>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

namespace quellix {

class ShimmerState;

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

    void subscribe(ShimmerState *shimmer);
    void unsubscribe(ShimmerState *shimmer);

private:
    ShimmerTicker();
    QTimer m_timer;
    QSet<ShimmerState *> m_subscribers;
};

// Whether shimmers move: off when the app setting or the environment asks to reduce motion.
namespace ReduceMotion {
// "QUELLIX_REDUCE_MOTION" set to 1 or true turns motion off unless the app decided otherwise.
bool isOn();
void set(bool on);
} // namespace ReduceMotion

// The loading highlight's state and mask: while active the content shows at 45 % with an
// opaque band sweeping across it every 1.4 s (a steady 45 % with reduced motion); when it ends
// the content fades back in over 0.6 s. ShimmerEffect applies it to a widget; a painter that
// draws its own content (a list's lines) masks what it draws with paintMask.
class ShimmerState : public QObject {
    Q_OBJECT
public:
    static constexpr double restingOpacity = 0.45;

    explicit ShimmerState(QObject *parent = nullptr);
    ~ShimmerState() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool showsHighlight() const { return m_showsHighlight; }
    double coverOpacity() const { return m_cover; }
    // Whether the content is drawn other than plainly (the band shows or the fade runs).
    bool altersContent() const { return m_showsHighlight || m_cover < 1.0; }
    // The owner tells whether its content is on screen; frames are wanted only then.
    void setOnScreen(bool onScreen);
    // Whether this shimmer wants frames now (band showing, motion on, on screen).
    bool needsFrames() const;

    // The mask alpha at horizontal position `x` of content `width` wide, at `phase`.
    double maskAlpha(double x, double width, double phase) const;
    // Multiplies what `painter` has drawn inside `area` by the mask (the band laid across the
    // area's width), at the ticker's phase.
    void paintMask(QPainter &painter, const QRectF &area) const;

    // Called by the ticker.
    void tick();

signals:
    // The drawing changed: a frame, a fade step or a change of state.
    void changed();

private:
    void updateSubscription();

    bool m_active = false;
    bool m_showsHighlight = false;
    double m_cover = 1.0;
    bool m_onScreen = false;
    QVariantAnimation m_fade;
};

// The shimmer applied to a widget with Shimmer::apply; the widget owns the effect.
class ShimmerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr double restingOpacity = ShimmerState::restingOpacity;

    explicit ShimmerEffect(QWidget *target);

    void setActive(bool active) { m_state.setActive(active); }
    bool isActive() const { return m_state.isActive(); }
    bool showsHighlight() const { return m_state.showsHighlight(); }
    double coverOpacity() const { return m_state.coverOpacity(); }
    bool needsFrames() const { return m_state.needsFrames(); }
    double maskAlpha(double x, double width, double phase) const { return m_state.maskAlpha(x, width, phase); }
    const ShimmerState &state() const { return m_state; }

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
    ShimmerState m_state;
};

namespace Shimmer {
// Sets (or updates) the shimmer of `widget`; the effect is created on first use.
ShimmerEffect *apply(QWidget *widget, bool isActive);
} // namespace Shimmer

} // namespace quellix
