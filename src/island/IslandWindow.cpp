#include "island/IslandWindow.h"

#include "platform/X11DesktopHints.h"
#include "platform/X11Focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <cmath>
#include <utility>

namespace quellix {

namespace {

Qt::WindowFlags islandFlags()
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                          | Qt::WindowDoesNotAcceptFocus;
    // On a Wayland desktop's X server the desktop's window manager treats a managed window as
    // it likes (tiled, cascaded, decorated, given the focus, stacked under the next window): the
    // island bypasses it, as a panel does, so that the X server alone places and stacks it and
    // never gives it the focus. Plain X11 desktops keep the managed window, which they place
    // and keep above as asked.
    if (platform::X11DesktopHints::isXWayland())
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

} // namespace

IslandWindow::IslandWindow(const QRect &frame, QWidget *parent)
    : QWidget(parent, islandFlags())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setGeometry(frame);
}

void IslandWindow::setFrame(const QRectF &frame, bool /*animate*/)
{
    // The frame changes at once; the body animates inside it.
    const QRect rounded(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                        static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
    if (geometry() != rounded)
        setGeometry(rounded);
}

void IslandWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The root view fills the window.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void IslandWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    platform::X11DesktopHints::makeSticky(this);
}

void IslandWindow::takeFocusOnTextFields(QWidget *root)
{
    if (!root)
        return;
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        field->removeEventFilter(this);
        field->installEventFilter(this);
    }
}

bool IslandWindow::acceptsFocus() const
{
    return !(windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

void IslandWindow::setAcceptsFocus(bool accepts)
{
    if (accepts == acceptsFocus())
        return;
    const Qt::WindowFlags flags = accepts ? windowFlags() & ~Qt::WindowDoesNotAcceptFocus
                                          : windowFlags() | Qt::WindowDoesNotAcceptFocus;
    // Changed on the native window in place: QWidget::setWindowFlags would hide and re-create it.
    overrideWindowFlags(flags);
    if (QWindow *native = windowHandle())
        native->setFlags(flags);
}

bool IslandWindow::holdsFocus() const
{
    if (const quint32 own = platform::X11Focus::windowOf(this))
        return platform::X11Focus::isFocusedWithin(own);
    return QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == windowHandle();
}

void IslandWindow::beginEditing(QLineEdit *field)
{
    if (m_edited == field)
        return;
    if (!m_edited) {
        // Whoever has the focus now gets it back when the editing ends.
        const quint32 own = platform::X11Focus::windowOf(this);
        m_previousFocus = platform::X11Focus::isFocusedWithin(own) ? 0 : platform::X11Focus::focusedWindow();
    }
    m_edited = field;
    connect(field, &QObject::destroyed, this, &IslandWindow::endEditing, Qt::UniqueConnection);
    setAcceptsFocus(true);
    if (windowFlags() & Qt::X11BypassWindowManagerHint) {
        // On a Wayland desktop's X server the focus stays where the desktop has it: its window
        // manager takes the X server's focus back (sway), or moves it for good and leaves the
        // user's own Wayland window without the keyboard (GNOME). The field takes the keys the
        // desktop sends to the X server instead, for as long as it is edited.
        field->setFocus(Qt::MouseFocusReason);
        field->grabKeyboard();
        m_grabbing = field;
        return;
    }
    // Asked of the X server directly: a window manager may refuse to activate a dock window.
    if (!platform::X11Focus::focus(platform::X11Focus::windowOf(this)))
        activateWindow();
    field->setFocus(Qt::MouseFocusReason);
}

void IslandWindow::endEditing()
{
    if (!m_edited && acceptsFocus() == false)
        return;
    if (m_edited)
        disconnect(m_edited, &QObject::destroyed, this, &IslandWindow::endEditing);
    m_edited = nullptr;
    if (m_grabbing)
        m_grabbing->releaseKeyboard();
    m_grabbing = nullptr;
    const bool holding = holdsFocus();
    setAcceptsFocus(false);
    const quint32 previous = std::exchange(m_previousFocus, 0);
    // Focus that went elsewhere (the user clicked their own window) stays there.
    if (holding && previous)
        platform::X11Focus::focus(previous);
}

bool IslandWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Shown without the focus; typing into the field needs it.
            beginEditing(field);
            break;
        case QEvent::FocusOut: {
            // The field's own context menu takes the focus only for a moment. While the field
            // holds the keyboard grab, the window losing the focus does not end the editing:
            // the keys still come here, and a click elsewhere closes the island, which does.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            const bool windowOnly = m_grabbing == field && reason == Qt::ActiveWindowFocusReason;
            if (field == m_edited && reason != Qt::PopupFocusReason && !windowOnly)
                endEditing();
            break;
        }
        case QEvent::Hide:
            if (field == m_edited)
                endEditing();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quellix
