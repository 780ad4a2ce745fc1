#pragma once

#include "base/TimerSource.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <memory>

namespace quellix {

class TooltipController;

// The app's own tooltip bubbles, one host per surface: a transparent overlay over the surface's
// root that draws the bubble of the control whose tooltip is showing and never takes clicks or
// hover. Controls find the host of their surface through their ancestors. A surface whose window
// is cut to a shape (the island) has its bubbles drawn in a small window of their own instead, so
// neither the shape nor the window's edges cut them; that window takes no focus and no clicks.
class TooltipHost : public QWidget {
    Q_OBJECT
public:
    enum class Placement { overlay, ownWindow };

    // Makes the host of `root`'s surface. Delays run on `timers` (Qt's timers by default).
    static TooltipHost *install(QWidget *root, std::shared_ptr<TimerSource> timers = TimerSource::system(),
                                Placement placement = Placement::overlay);
    // The host of `widget`'s surface, if one is installed on an ancestor.
    static TooltipHost *find(const QWidget *widget);

    // Horizontal centre of a bubble `bubbleWidth` wide under `anchor`, kept 4 points inside the
    // container's edges (the left bound wins when the bubble is wider than the container).
    static qreal bubbleCenterX(const QRectF &anchor, qreal bubbleWidth, qreal containerWidth);
    // The bubble's rectangle for `text` under `anchor` (its centre 20 points below the anchor's
    // bottom, never moved up), in host coordinates.
    static QRectF bubbleRect(const QString &text, const QRectF &anchor, qreal containerWidth);

    TimerSource &timers() const { return *m_timers; }

    // What shows now: the text of the latest publisher still publishing, empty when none.
    QString currentText() const;
    QRectF currentBubbleRect() const;
    // Whether a bubble is on screen, in the overlay or in its own window.
    bool isShowingBubble() const;
    // The bubble's own window (ownWindow placement), null before the first bubble.
    QWidget *bubbleWindow() const;
    // Draws the bubble of `text` filling `bubble`, its shadow below it.
    static void paintBubble(QPainter &painter, const QRectF &bubble, const QString &text, qreal opacity);

    void publish(TooltipController *source, const QString &text, const QRectF &anchorInHost);
    void withdraw(TooltipController *source);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TooltipHost(QWidget *root, std::shared_ptr<TimerSource> timers, Placement placement);
    struct Entry {
        QPointer<TooltipController> source;
        QString text;
        QRectF anchor;
    };
    void changed();
    void placeBubbleWindow();

    std::shared_ptr<TimerSource> m_timers;
    Placement m_placement;
    QPointer<QWidget> m_bubbleWindow;
    QList<Entry> m_entries;
    QVariantAnimation m_fade;
    qreal m_opacity = 0;
};

// The tooltip behaviour attached to one control: after the pointer has rested `delay` on it,
// its text shows in the surface's host; leaving hides it at once.
class TooltipController : public QObject {
    Q_OBJECT
public:
    // Attaches a tooltip to `control` (the controller is its child). An empty text attaches
    // nothing and returns nullptr.
    static TooltipController *attach(QWidget *control, const QString &text,
                                     std::chrono::milliseconds delay = std::chrono::milliseconds(500));

    ~TooltipController() override;

    // A new text shows at once when the bubble is up (the reference label's "Copied!").
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool isShowing() const { return m_showing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TooltipController(QWidget *control, const QString &text, std::chrono::milliseconds delay);
    void fire();
    void show();
    void hide();

    QWidget *m_control;
    QString m_text;
    std::chrono::milliseconds m_delay;
    bool m_hovered = false;
    bool m_showing = false;
    QList<std::shared_ptr<TimerHandle>> m_pending;
};

} // namespace quellix
