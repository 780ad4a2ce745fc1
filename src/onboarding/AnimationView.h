#pragma once

#include "base/TimerSource.h"

#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// A parsed vector animation: its frames, drawn into an image. The parser and renderer (rlottie)
// is in the on-demand module, loaded with the first animation.
class VectorAnimation {
public:
    virtual ~VectorAnimation() = default;
    virtual int frameCount() const = 0;
    virtual double frameRate() const = 0;
    // Draws `frame` into `image` (premultiplied ARGB32), scaled to fill it.
    virtual void render(int frame, QImage &image) const = 0;
};

// Plays one of the app's vector animations (":/quellix/animations/<name>.json") in an endless
// loop, rendered into an image and painted scaled to fit the widget. Frames follow
// elapsed monotonic time; frames are scheduled only while the widget is shown, so a hidden
// animation costs nothing. Loaded animations are shared by name for the process.
class AnimationView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    AnimationView(const QString &name, QSize size, QWidget *parent = nullptr,
                  std::shared_ptr<TimerSource> timers = TimerSource::system(), Clock clock = {});
    ~AnimationView() override;

    QString name() const { return m_name; }
    bool isLoaded() const { return m_animation != nullptr; }
    // A next frame is scheduled.
    bool isPlaying() const { return m_tick != nullptr; }
    // The frame the clock points at now (0 when not loaded).
    int currentFrame() const;
    int frameCount() const;
    // The last rendered picture (for tests).
    const QImage &lastImage() const { return m_image; }
    // The interval between frames (the animation's rate, at most 30 per second).
    std::chrono::milliseconds frameInterval() const;

    // The animation `name`, loaded once (none when it is missing or does not parse).
    static std::shared_ptr<VectorAnimation> load(const QString &name);

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void scheduleTick();
    void stop();

    QString m_name;
    QSize m_size;
    std::shared_ptr<TimerSource> m_timers;
    Clock m_clock;
    std::shared_ptr<VectorAnimation> m_animation;
    std::shared_ptr<TimerHandle> m_tick;
    std::chrono::milliseconds m_started{0};
    QImage m_image;
    int m_renderedFrame = -1;
};

} // namespace quellix
