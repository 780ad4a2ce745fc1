#include "island/IslandWindow.h"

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

} // namespace quellix
