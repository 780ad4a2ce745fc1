/*
 * Shows tooltip bubbles for controls that share one root widget. A controller filters its
 * control's events: the pointer entering starts a delay, and when that runs out with the pointer
 * still there, the controller publishes its text and position to the host. The host is found
 * through a property on the nearest ancestor, so it must be installed before the pointer enters,
 * or no delay starts. The host keeps a list of publishers and shows the last one, either painted
 * on itself as an overlay or in a separate small window. Both ways draw through the same paint
 * routine and share one fade.
 */
#include "design/Tooltip.h"

#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "platform/X11DesktopHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace quellix {

namespace {
constexpr const char *kHostProperty = "quellixTooltipHost";
constexpr qreal kTooltipPadX = 8, kTooltipPadY = 4, kTooltipRadius = 4, kBelow = 20, kEdge = 4;

// Room around the bubble in its own window for the shadow.
constexpr qreal kShadowMargin = 2;

// Measuring in bubbleRect() and drawing in paintBubble() both take the font from here; if they
// differed, the text would no longer fit its padding.
QFont bubbleFont()
{
    return sfFont(11, FontWeight::regular);
}

// The bubble's own window: above everything, never focused, transparent to the pointer.
class BubbleWindow final : public QWidget {
public:
    // The host is the parent, so the window is destroyed with it; the ToolTip flag still makes it
    // a top-level window that the root's edges cannot cut.
    explicit BubbleWindow(TooltipHost *host)
        : QWidget(host, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                            | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("tooltipBubbleWindow"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setBubble(const QString &text, qreal opacity)
    {
        m_text = text;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Takes off the same margin that placeBubbleWindow() adds around the bubble. The two must
        // stay equal, or the bubble is drawn at the wrong size inside its window.
        TooltipHost::paintBubble(p, QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin),
                                 m_text, m_opacity);
    }

private:
    QString m_text;
    qreal m_opacity = 1;
};

} // namespace

TooltipHost::TooltipHost(QWidget *root, std::shared_ptr<TimerSource> timers, Placement placement)
    : QWidget(root), m_timers(std::move(timers)), m_placement(placement)
{
    setObjectName(QStringLiteral("tooltipHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The host covers the root from its top left corner, so root coordinates and host coordinates
    // are the same. Anchors and bubble rectangles rely on this.
    setGeometry(root->rect());
    root->installEventFilter(this);
    // Stored as a plain QObject pointer because find() reads the property back as that type before
    // casting it.
    root->setProperty(kHostProperty, QVariant::fromValue<QObject *>(this));
    m_fade.setEasingCurve(QEasingCurve::InQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        // With its own window the host widget itself stays hidden, so each fade step has to be
        // handed to the bubble window instead of repainting the host.
        if (m_placement == Placement::ownWindow) {
            if (m_bubbleWindow)
                static_cast<BubbleWindow *>(m_bubbleWindow.data())->setBubble(currentText(), m_opacity);
            return;
        }
        update();
    });
    raise();
    hide();
}

TooltipHost *TooltipHost::install(QWidget *root, std::shared_ptr<TimerSource> timers, Placement placement)
{
    return new TooltipHost(root, std::move(timers), placement);
}

bool TooltipHost::isShowingBubble() const
{
    return m_placement == Placement::ownWindow ? m_bubbleWindow && m_bubbleWindow->isVisible() : isVisible();
}

QWidget *TooltipHost::bubbleWindow() const
{
    return m_bubbleWindow;
}

TooltipHost *TooltipHost::find(const QWidget *widget)
{
    // The search starts at the widget itself, so a root finds its own host, and with nested hosts
    // the nearest one wins.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<TooltipHost *>(w->property(kHostProperty).value<QObject *>()))
            return host;
    }
    return nullptr;
}

qreal TooltipHost::bubbleCenterX(const QRectF &anchor, qreal bubbleWidth, qreal containerWidth)
{
    // Half the bubble plus the edge gap is the closest its centre may come to either side. A
    // bubble 100 wide in a container 300 wide keeps its centre between 54 and 246: an anchor
    // centred at 20 gives 54, so the bubble spans 4 to 104.
    const qreal half = bubbleWidth * 0.5 + kEdge;
    return std::max(half, std::min(containerWidth - half, anchor.center().x()));
}

QRectF TooltipHost::bubbleRect(const QString &text, const QRectF &anchor, qreal containerWidth)
{
    const QFont font = bubbleFont();
    const qreal w = Painting::textWidth(font, text) + 2 * kTooltipPadX;
    const qreal h = Painting::lineHeight(font) + 2 * kTooltipPadY;
    // kBelow reaches to the bubble's centre, not its top. With a line height of 14 the bubble is
    // 22 high, so under an anchor ending at 30 its centre is at 50 and it spans 39 to 61.
    const QPointF centre(bubbleCenterX(anchor, w, containerWidth), anchor.bottom() + kBelow);
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

QString TooltipHost::currentText() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last().text;
}

QRectF TooltipHost::currentBubbleRect() const
{
    if (m_entries.isEmpty())
        return {};
    return bubbleRect(m_entries.last().text, m_entries.last().anchor, width());
}

void TooltipHost::publish(TooltipController *source, const QString &text, const QRectF &anchor)
{
    // Read before the old entry is removed: a lone publisher that changes its text empties the
    // list for a moment, and must not start the fade again.
    const bool wasEmpty = m_entries.isEmpty();
    // Removing and appending again keeps one entry per controller and makes the caller the latest,
    // so its text is the one shown. Entries whose controller has been destroyed go too.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) { return e.source == source || !e.source; }),
                    m_entries.end());
    m_entries.append({source, text, anchor});
    if (wasEmpty) {
        // Fade in over 0.15 s.
        m_fade.stop();
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        m_fade.setDuration(150);
        // A previous fade may have left this at 1; the new bubble starts out clear.
        m_opacity = 0;
        m_fade.start();
    }
    changed();
}

// If other controllers still publish, the latest of them shows again. This also works from a
// controller's destructor, because a QPointer is cleared only later, in the QObject destructor.
void TooltipHost::withdraw(TooltipController *source)
{
    const auto before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) { return e.source == source || !e.source; }),
                    m_entries.end());
    if (m_entries.size() != before)
        changed();
}

// Brings the screen in line with the entry list after it has changed. There is no fade out: an
// empty list stops the animation and hides the bubble at once.
void TooltipHost::changed()
{
    if (m_placement == Placement::ownWindow) {
        if (m_entries.isEmpty()) {
            m_fade.stop();
            if (m_bubbleWindow)
                m_bubbleWindow->hide();
            return;
        }
        placeBubbleWindow();
        return;
    }
    if (m_entries.isEmpty()) {
        m_fade.stop();
        hide();
        return;
    }
    // Siblings added while the overlay was hidden lie above it, since the event filter raises it
    // only while it is visible.
    raise();
    show();
    update();
}

void TooltipHost::placeBubbleWindow()
{
    QWidget *root = parentWidget();
    if (!m_bubbleWindow)
        m_bubbleWindow = new BubbleWindow(this);
    const QRectF bubble = currentBubbleRect();
    // The position is rounded to whole pixels and the frame then grows outwards, so no part of the
    // bubble is lost. A bubble 76.5 wide becomes 80.5 with its margins and gets a window 81 wide.
    const QRect frame = QRectF(QPointF(root->mapToGlobal(bubble.topLeft().toPoint())), bubble.size())
                            .adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin)
                            .toAlignedRect();
    m_bubbleWindow->setGeometry(frame);
    // Without a compositor, clear pixels of a window show black: the window is cut to the bubble.
    if (!platform::X11DesktopHints::hasCompositor() && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // The bubble's place inside the window, matching the one painted. The mask follows it, so
        // the shadow in the margin is cut away as well, and it is rebuilt on each placement
        // because the size depends on the text.
        const QRectF inWindow = QRectF(QPointF(0, 0), QSizeF(frame.size()))
                                    .adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        m_bubbleWindow->setMask(QRegion(Painting::roundedRect(inWindow, kTooltipRadius).toFillPolygon().toPolygon()));
    }
    // Text and opacity are set before show(), so the window does not appear with the previous
    // bubble's content.
    static_cast<BubbleWindow *>(m_bubbleWindow.data())->setBubble(currentText(), m_opacity);
    m_bubbleWindow->show();
    m_bubbleWindow->raise();
}

void TooltipHost::paintEvent(QPaintEvent *)
{
    if (m_entries.isEmpty() || m_placement == Placement::ownWindow)
        return;
    QPainter p(this);
    paintBubble(p, currentBubbleRect(), currentText(), m_opacity);
}

void TooltipHost::paintBubble(QPainter &p, const QRectF &bubble, const QString &text, qreal opacity)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to each drawing call separately, not to the finished bubble, so halfway
    // through the fade the lower layers show through the upper ones.
    p.setOpacity(opacity);
    // Shadow: black at 0.3, 1 point down, softened by a second wider pass.
    p.setPen(Qt::NoPen);
    p.setBrush(Tokens::black(0.15));
    p.drawPath(Painting::roundedRect(bubble.translated(0, 1).adjusted(-1, -1, 1, 1), kTooltipRadius + 1));
    p.setBrush(Tokens::black(0.3));
    p.drawPath(Painting::roundedRect(bubble.translated(0, 1), kTooltipRadius));
    // A solid base under the surface colour: should that colour have any transparency, it blends
    // with black and not with whatever lies behind the bubble.
    p.setBrush(Qt::black);
    p.drawPath(Painting::roundedRect(bubble, kTooltipRadius));
    p.setBrush(Tokens::color(ColorToken::surfaceSecondary));
    p.drawPath(Painting::roundedRect(bubble, kTooltipRadius));
    Painting::drawTextLine(p, bubble.adjusted(kTooltipPadX, kTooltipPadY, -kTooltipPadX, -kTooltipPadY), bubbleFont(),
                           Tokens::color(ColorToken::contentPrimary), text, Qt::AlignLeft, false);
    p.restore();
}

bool TooltipHost::eventFilter(QObject *watched, QEvent *event)
{
    // A new root size moves the limits that keep the bubble inside, so an open bubble window is
    // placed again; the overlay only needs the new geometry.
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_placement == Placement::ownWindow && !m_entries.isEmpty())
            placeBubbleWindow();
    }
    if (watched == parent() && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

// ---- controller -------------------------------------------------------------------------

TooltipController::TooltipController(QWidget *control, const QString &text, std::chrono::milliseconds delay)
    : QObject(control), m_control(control), m_text(text), m_delay(delay)
{
    control->installEventFilter(this);
}

TooltipController::~TooltipController()
{
    // The waiting callbacks capture this object, so they must be cancelled before it goes.
    for (const auto &pending : std::as_const(m_pending))
        pending->cancel();
    hide();
}

TooltipController *TooltipController::attach(QWidget *control, const QString &text, std::chrono::milliseconds delay)
{
    if (text.isEmpty())
        return nullptr;
    return new TooltipController(control, text, delay);
}

void TooltipController::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A visible bubble is published again without a new delay; otherwise the text just waits for
    // the next show().
    if (m_showing)
        show();
}

bool TooltipController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        if (!m_hovered) {
            m_hovered = true;
            // The check is never cancelled: it reads the hover flag when it fires.
            if (TooltipHost *host = TooltipHost::find(m_control))
                m_pending.append(host->timers().singleShot(m_delay, [this] { fire(); }));
        }
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    // A control that moves (its bar collapsing, a glide) leaves the pointer behind without a
    // Leave: its bubble would stay where it was, and still be there when the bar comes back.
    case QEvent::Move:
        m_hovered = false;
        hide();
        break;
    default: break;
    }
    return false;
}

void TooltipController::fire()
{
    // Every check uses the same delay, so they fire in the order they were started and the first
    // handle is the one firing now.
    if (!m_pending.isEmpty())
        m_pending.removeFirst();
    if (m_hovered)
        show();
}

void TooltipController::show()
{
    TooltipHost *host = TooltipHost::find(m_control);
    if (!host || m_text.isEmpty())
        return;
    // Mapped to the root, which the host covers exactly, so the result is already in host
    // coordinates.
    const QRectF anchor(m_control->mapTo(host->parentWidget(), QPoint(0, 0)), m_control->size());
    m_showing = true;
    host->publish(this, m_text, anchor);
}

void TooltipController::hide()
{
    // Leave, Hide, Move and the destructor can all end up here for one bubble; only the first call
    // withdraws it.
    if (!m_showing)
        return;
    m_showing = false;
    if (TooltipHost *host = TooltipHost::find(m_control))
        host->withdraw(this);
}

} // namespace quellix
