/*
 * Provides a top-level window that holds one content widget and keeps it stretched over the whole
 * window. The window flags are chosen once, at construction, and decide whether a field-focus
 * helper exists. Resize handling tells the app's own sizes from those the window system reports,
 * and the rounded corners are renewed on each resize and showing.
 */
#include "menubar/MenuBarPanel.h"

#include "design/Look.h"
#include "design/MenuPrimitives.h"
#include "platform/FieldFocus.h"
#include "platform/X11DesktopHints.h"

#include <QPainter>
#include <QResizeEvent>

namespace quellix {

namespace {

Qt::WindowFlags panelFlags()
{
    const Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (platform::X11DesktopHints::windowManagerMisplacesWindows())
        return flags | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
    return flags;
}

} // namespace

MenuBarPanel::MenuBarPanel(QWidget *parent)
    : QWidget(parent, panelFlags())
{
    setObjectName(QStringLiteral("menuBarPanel"));
    // Reads the flags the initialiser list has already set, so panelFlags() remains the one place
    // that decides.
    if (bypassesWindowManager()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_fieldFocus = new platform::FieldFocus(this);
    }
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
        // setParent() hides a widget, so the new content has to be shown explicitly.
        m_content->show();
        watchTextFields(m_content);
    }
}

void MenuBarPanel::watchTextFields(QWidget *root)
{
    if (m_fieldFocus)
        m_fieldFocus->watchFields(root);
}

void MenuBarPanel::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MenuPrimitives::paintMenuBackground(painter, QRectF(rect()), kCornerRadius, palette());
}

void MenuBarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!event->spontaneous()) {
        if (event->size() != m_asked) {
            m_asked = event->size();
            m_askedAgain = false;
        }
    } else if (event->size() != m_asked && m_asked.isValid() && !m_askedAgain) {
        // With 400 x 550 asked for and 400 x 300 reported, one resize back to 550 is queued; a
        // second report of 300 is left alone until the app asks for another size or the panel is
        // shown again. Queuing keeps the resize out of this handler, and the lambda checks again
        // because things may have changed meanwhile.
        m_askedAgain = true;
        QMetaObject::invokeMethod(
            this, [this] { if (isVisible() && size() != m_asked) resize(m_asked); }, Qt::QueuedConnection);
    }
    if (m_content)
        m_content->setGeometry(rect());
    MenuPrimitives::roundCornersWithoutCompositor(this, kCornerRadius);
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_askedAgain = false; // each showing is taken on anew
    platform::X11DesktopHints::makeSticky(this);
    MenuPrimitives::roundCornersWithoutCompositor(this, kCornerRadius);
}

} // namespace quellix
