/*
 * Plays a named vector animation in a widget. The frame to show is computed from the time since
 * construction, not counted, so late or skipped ticks never slow the playback. While the widget is
 * visible a chain of single-shot timers compares the current frame with the last one rendered and
 * asks for a repaint when they differ; painting renders into a cached image. Hiding cancels the
 * chain and showing starts it again.
 */
#include "onboarding/AnimationView.h"

#include "base/LoggerFactory.h"
#include "base/OnDemandModule.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace quellix {

namespace {

const OLogger &log()
{
    static const OLogger logger = LoggerFactory::logger(QStringLiteral("onboarding"));
    return logger;
}

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

std::shared_ptr<VectorAnimation> AnimationView::load(const QString &name)
{
    static QHash<QString, std::shared_ptr<VectorAnimation>> cache;
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    std::shared_ptr<VectorAnimation> animation;
    QFile file(QStringLiteral(":/quellix/animations/") + name + QStringLiteral(".json"));
    if (file.open(QIODevice::ReadOnly)) {
        using Parse = VectorAnimation *(*)(const QByteArray &json, const QString &name);
        if (const auto parse = OnDemandModule::entry<Parse>("quellix_ondemand_parseAnimation"))
            animation.reset(parse(file.readAll(), name));
    }
    if (!animation)
        log().error(QStringLiteral("Animation not available: ") + name);
    // A null result is cached too, so a missing animation is logged once per name and not tried
    // again. Views with the same name share one animation object.
    cache.insert(name, animation);
    return animation;
}

AnimationView::AnimationView(const QString &name, QSize size, QWidget *parent, std::shared_ptr<TimerSource> timers,
                             Clock clock)
    : QWidget(parent), m_name(name), m_size(size), m_timers(std::move(timers)), m_clock(std::move(clock)),
      m_animation(load(name))
{
    setObjectName(QStringLiteral("animation-") + name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_clock)
        m_clock = steadyNow;
    // Must follow the fallback above, since the clock is called here.
    m_started = m_clock();
}

AnimationView::~AnimationView()
{
    stop();
}

int AnimationView::frameCount() const
{
    return m_animation ? m_animation->frameCount() : 0;
}

std::chrono::milliseconds AnimationView::frameInterval() const
{
    // Ticks are held between 1 and 30 per second: a rate of 24 gives 42 ms, 60 gives 33 ms.
    // Playback speed is unaffected, as currentFrame() uses the unclamped rate.
    const double rate = m_animation ? std::min(30.0, std::max(1.0, m_animation->frameRate())) : 30.0;
    return std::chrono::milliseconds(int(std::round(1000.0 / rate)));
}

int AnimationView::currentFrame() const
{
    const int count = frameCount();
    if (count <= 0)
        return 0;
    const double seconds = double((m_clock() - m_started).count()) / 1000.0;
    const long long frame = (long long)(std::floor(seconds * m_animation->frameRate()));
    // Loops the animation: with 90 frames, frame 105 becomes 15. Adding `count` keeps the result
    // non-negative if the clock reads earlier than the start, so -1 becomes 89.
    return int(((frame % count) + count) % count);
}

void AnimationView::showEvent(QShowEvent *event)
{
    // A pending tick means the chain is already running; a second one must not be started beside
    // it.
    if (m_animation && !m_tick)
        scheduleTick();
    QWidget::showEvent(event);
}

void AnimationView::hideEvent(QHideEvent *event)
{
    stop();
    QWidget::hideEvent(event);
}

void AnimationView::stop()
{
    if (m_tick) {
        m_tick->cancel();
        m_tick.reset();
    }
}

void AnimationView::scheduleTick()
{
    QPointer<AnimationView> self(this);
    m_tick = m_timers->singleShot(frameInterval(), [self] {
        if (!self || !self->m_tick)
            return;
        // Cleared first, so that a chain ending on a hidden widget leaves `m_tick` empty and
        // showEvent() can restart it.
        self->m_tick.reset();
        if (!self->isVisible())
            return;
        if (self->currentFrame() != self->m_renderedFrame)
            self->update();
        self->scheduleTick();
    });
}

void AnimationView::paintEvent(QPaintEvent *)
{
    if (!m_animation || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const int frame = currentFrame();
    if (m_image.size() != pixels) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // No real frame is -1, so the new, still uninitialized image is certain to be rendered
        // below.
        m_renderedFrame = -1;
    }
    if (frame != m_renderedFrame) {
        m_image.fill(Qt::transparent);
        m_animation->render(frame, m_image);
        m_renderedFrame = frame;
        m_image.setDevicePixelRatio(ratio);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_image);
}

} // namespace quellix
