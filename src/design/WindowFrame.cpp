#include "design/WindowFrame.h"

#include "base/DisplayPreference.h"

#include "design/Painting.h"
#include "design/Tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quellix {

namespace {
constexpr const char *kDefaultActionProperty = "quellixDefaultAction";
constexpr const char *kFocusFaceProperty = "quellixFocusFace";
constexpr const char *kFocusRadiusProperty = "quellixFocusRadius";
constexpr qreal kRingWidth = 2;
constexpr qreal kRingGap = 2;

// The focused button of `window`, if the focus is on one of its buttons.
QAbstractButton *focusedButtonIn(const QWidget *window)
{
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (!button || button->window() != window || !button->isVisible())
        return nullptr;
    return button;
}

// The ring drawn around the focused button: an overlay over the whole window that takes no
// input and follows the button's place while it has the focus.
class FocusRingOverlay final : public QWidget {
public:
    explicit FocusRingOverlay(WindowFrame *window) : QWidget(window), m_window(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { follow(); });
    }

    // The ring's outline in window coordinates (empty while hidden).
    QRectF ringRect() const { return m_ring; }

    void follow()
    {
        QAbstractButton *button = focusedButtonIn(m_window);
        if (button != m_button) {
            watch(button);
            m_button = button;
        }
        if (!button) {
            m_ring = {};
            hide();
            return;
        }
        const QVariant face = button->property(kFocusFaceProperty);
        const QRectF local = face.isValid() ? face.toRectF() : QRectF(button->rect());
        m_radius = button->property(kFocusRadiusProperty).isValid() ? button->property(kFocusRadiusProperty).toReal() : 6;
        m_ring = local.translated(button->mapTo(m_window, QPoint(0, 0)))
                     .adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap);
        // Inside a scrolled area the ring is cut to what the area shows (the button's ancestors'
        // rectangles), and drawn nowhere while the button is scrolled out of sight.
        m_clip = QRectF(m_window->rect());
        const qreal margin = kRingGap + kRingWidth;
        for (QWidget *w = button->parentWidget(); w && w != m_window; w = w->parentWidget())
            m_clip &= QRectF(QRect(w->mapTo(m_window, QPoint(0, 0)), w->size())).adjusted(-margin, -margin, margin, margin);
        setGeometry(m_window->rect());
        show();
        raise();
        update();
    }

    // The part of the window the ring may be drawn in.
    QRectF clipRect() const { return m_clip; }

protected:
    // The button and every ancestor up to the window: a scroll moves the button's page, not the
    // button, so the ring follows the moves and sizes of all of them.
    void watch(QAbstractButton *button)
    {
        for (const QPointer<QWidget> &w : std::as_const(m_watched))
            if (w)
                w->removeEventFilter(this);
        m_watched.clear();
        for (QWidget *w = button; w && w != m_window; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_button && watched->isWidgetType()) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::EnabledChange: follow(); break;
            default: break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        if (m_ring.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(m_clip);
        QColor ring = Tokens::color(ColorToken::tokenBlue, ColorScheme::light);
        p.setPen(QPen(ring, kRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Painting::roundedRect(m_ring, m_radius + kRingGap));
    }

private:
    WindowFrame *m_window;
    QPointer<QAbstractButton> m_button;
    QList<QPointer<QWidget>> m_watched;
    QRectF m_ring;
    QRectF m_clip;
    qreal m_radius = 6;
};

} // namespace

WindowFrame::WindowFrame(QSize size, const QString &title, const QColor &background)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(size);
    // The light appearance, whatever the desktop's theme.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(this);
        setStyle(fusion);
    }
    QPalette palette = style()->standardPalette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    setAutoFillBackground(true);
    m_ring = new FocusRingOverlay(this);
}

WindowFrame::~WindowFrame() = default;

void WindowFrame::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

void WindowFrame::resizeEvent(QResizeEvent *event)
{
    if (m_content)
        m_content->setGeometry(rect());
    if (m_ring)
        static_cast<FocusRingOverlay *>(m_ring)->follow();
    QWidget::resizeEvent(event);
}

QRectF WindowFrame::focusRingRect() const
{
    const auto *ring = static_cast<const FocusRingOverlay *>(m_ring);
    if (!ring->isVisible())
        return {};
    const QRectF drawn = ring->ringRect() & ring->clipRect();
    return drawn.isValid() ? drawn : QRectF();
}

void WindowFrame::present()
{
    winId();
    if (QWindow *handle = windowHandle())
        centerOnPreferredScreen(*handle);
    show();
    bringToFront();
}

void WindowFrame::bringToFront()
{
    if (m_closed)
        return;
    raise();
    activateWindow();
}

void WindowFrame::closeQuietly()
{
    if (m_closed)
        return;
    m_quiet = true;
    close();
}

bool WindowFrame::isOpen() const
{
    return !m_closed && isVisible();
}

void WindowFrame::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // Only the user's close (from the window system) asks the owner; the app's own closing
    // and its quit do not.
    const bool byUser = event->spontaneous() && !m_quiet && isVisible();
    m_closed = true;
    event->accept();
    if (byUser && onCloseRequested) {
        const std::function<void()> ask = onCloseRequested;
        ask();
    }
    if (onClosed) {
        const std::function<void()> tell = std::exchange(onClosed, nullptr);
        tell();
    }
}

void WindowFrame::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The focused button first, else the default action.
        QAbstractButton *button = focusedButtonIn(this);
        if (!button || !button->isEnabled())
            button = defaultActionIn(this);
        if (button) {
            event->accept();
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void WindowFrame::markDefaultAction(QAbstractButton *button, bool isDefault)
{
    button->setProperty(kDefaultActionProperty, isDefault);
}

void WindowFrame::setFocusShape(QWidget *button, const QRectF &face, qreal radius)
{
    button->setProperty(kFocusFaceProperty, face);
    button->setProperty(kFocusRadiusProperty, radius);
}

void WindowFrame::setFocusRadius(QWidget *button, qreal radius)
{
    button->setProperty(kFocusRadiusProperty, radius);
}

QList<QAbstractButton *> WindowFrame::focusChain() const
{
    struct Placed {
        QAbstractButton *button;
        QPoint at;
    };
    QList<Placed> placed;
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        // A button on its way out (faded, or hidden with its page) is not visited.
        if (!button->isVisibleTo(this) || !button->isEnabled() || button->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        placed.append({button, button->mapTo(this, QPoint(0, 0))});
    }
    // Reading order: rows from the top, each from the left; a few points of height apart
    // still count as one row.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        if (std::abs(a.at.y() - b.at.y()) > 4)
            return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QList<QAbstractButton *> chain;
    for (const Placed &p : placed)
        chain.append(p.button);
    return chain;
}

bool WindowFrame::focusNextPrevChild(bool next)
{
    QWidget *current = QApplication::focusWidget();
    if (current && current->window() == this && !current->isVisible()) {
        // The focused button is going away with its page: the focus goes nowhere rather than to
        // a neighbour, so that Return keeps meaning the new page's default action.
        current->clearFocus();
        return true;
    }
    const QList<QAbstractButton *> chain = focusChain();
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(qobject_cast<QAbstractButton *>(current));
    int target;
    if (at < 0)
        target = next ? 0 : int(chain.size()) - 1;
    else
        target = int((at + (next ? 1 : chain.size() - 1)) % chain.size());
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool WindowFrame::isDefaultAction(const QWidget *widget)
{
    return widget->property(kDefaultActionProperty).toBool();
}

QAbstractButton *WindowFrame::defaultActionIn(QWidget *root)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (isDefaultAction(button) && button->isEnabled() && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

} // namespace quellix
