#include "design/WindowFrame.h"

#include "base/DisplayPreference.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

namespace quellix {

namespace {
constexpr const char *kDefaultActionProperty = "quellixDefaultAction";
}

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
    QWidget::resizeEvent(event);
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
        if (QAbstractButton *button = defaultActionIn(this)) {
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
