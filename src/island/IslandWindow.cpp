#include "island/IslandWindow.h"

#include "platform/X11DesktopHints.h"

#include <QEvent>
#include <QLineEdit>

#include <cmath>

namespace quellix {

IslandWindow::IslandWindow(const QRect &frame, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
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

bool IslandWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto *field = qobject_cast<QLineEdit *>(watched)) {
            // Shown without activation; typing into the search field needs the focus.
            activateWindow();
            field->setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quellix
