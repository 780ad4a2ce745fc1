#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace quellix::platform {

// Places a window when it is shown and again each time the window manager's frame around it
// becomes known or changes. A manager frames a window a moment after it is mapped (seconds on a
// loaded machine), and nothing tells the app: the frame is looked for a few times a second, until
// it has stayed the same for a while once there, or for a minute while none comes (a desktop
// without a manager). A frame counts only once it holds the whole window: read while the manager
// is still building it (a 1×1 frame around a window hundreds of pixels wide), it would put the
// window far from its place.
class FrameWatch : public QObject {
public:
    // `place` is given the frame known so far (no margins before there is one).
    using Place = std::function<void(QMargins frame)>;
    // Reads the frame around `window`: its margins on each side; negative while it does not
    // hold the whole window yet.
    using FrameReader = std::function<QMargins(const QWidget *window)>;

    FrameWatch(QWidget *window, Place place, FrameReader reader = {});

    // The window has been shown: placed now, and watched for its frame.
    void shown();
    void hidden();
    bool watching() const { return m_timer.isActive(); }

    // How often the frame is looked at, and for how long.
    static constexpr int kLookIntervalMs = 100;
    static constexpr int kSteadyLooks = 20;        // once framed: two seconds unchanged
    static constexpr int kLooksWithoutFrame = 600; // a minute without a frame

    // The frame Qt knows around `window` (its window manager's, or none).
    static QMargins platformFrame(const QWidget *window);
    // Puts `window` so that its frame (`frame` around it) starts at `origin`.
    static void moveFrameTo(QWidget *window, QPoint origin, QMargins frame);

private:
    std::optional<QMargins> wholeFrame() const;
    void look();

    QPointer<QWidget> m_window;
    Place m_place;
    FrameReader m_reader;
    QTimer m_timer;
    QMargins m_placedWith;
    int m_looks = 0;
    int m_steadyLooks = 0;
};

} // namespace quellix::platform
