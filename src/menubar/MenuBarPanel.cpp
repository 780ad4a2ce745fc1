#include "menubar/MenuBarPanel.h"

#include "design/Look.h"
#include "design/MenuPrimitives.h"
#include "platform/X11DesktopHints.h"

#include <QPainter>

#include <algorithm>

namespace quellix {

MenuBarPanel::MenuBarPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setWindowTitle(QStringLiteral("Quellix"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Looks::setSurfaceLook(this, Look::native);
    resize(kWidth, kInitialHeight);
}

void MenuBarPanel::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
}

void MenuBarPanel::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MenuPrimitives::paintMenuBackground(painter, QRectF(rect()), kCornerRadius, palette());
}

void MenuBarPanel::setWantedHeight(int height)
{
    if (height != m_wantedHeight) {
        if (m_wantedHeight >= 0) {
            std::rotate(m_earlierHeights.rbegin(), m_earlierHeights.rbegin() + 1, m_earlierHeights.rend());
            m_earlierHeights.front() = m_wantedHeight;
        }
        m_wantedHeight = height;
        m_askedAgain = false;
    }
    if (this->height() != height || width() != kWidth)
        resize(kWidth, height);
}

void MenuBarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    // A late answer to an earlier request: ask once more for the current one. Any other size
    // (a window manager's own limit) is left as it is, and the one retry per height means a
    // manager that keeps answering with an old size cannot make this loop.
    const bool lateAnswer = height() != m_wantedHeight
        && std::find(m_earlierHeights.begin(), m_earlierHeights.end(), height()) != m_earlierHeights.end();
    if (lateAnswer && !m_askedAgain) {
        m_askedAgain = true;
        QMetaObject::invokeMethod(this, [this] {
            if (height() != m_wantedHeight)
                resize(kWidth, m_wantedHeight);
        }, Qt::QueuedConnection);
    }
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    platform::X11DesktopHints::makeSticky(this);
}

} // namespace quellix
