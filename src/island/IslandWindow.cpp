#include "island/IslandWindow.h"

#include "platform/FieldFocus.h"
#include "platform/X11DesktopHints.h"

#include <cmath>

namespace quellix {

namespace {

Qt::WindowFlags islandFlags()
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                          | Qt::WindowDoesNotAcceptFocus;
    // On a Wayland desktop's X server the desktop's window manager treats a managed window as
    // it likes (tiled, cascaded, decorated, given the focus, stacked under the next window, or
    // kept below the desktop's top bar): the island bypasses it, as a panel does, so that the X
    // server alone places and stacks it and never gives it the focus. Plain X11 desktops keep
    // the managed window, which they place and keep above as asked.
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
    m_fieldFocus = new platform::FieldFocus(this);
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
    m_fieldFocus->watchFields(root);
}

bool IslandWindow::acceptsFocus() const
{
    return m_fieldFocus->acceptsFocus();
}

QLineEdit *IslandWindow::editedField() const
{
    return m_fieldFocus->editedField();
}

} // namespace quellix
