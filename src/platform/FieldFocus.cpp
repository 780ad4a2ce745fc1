#include "platform/FieldFocus.h"

#include "platform/X11Focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quellix::platform {

FieldFocus::FieldFocus(QWidget *window) : QObject(window), m_window(window) {}

void FieldFocus::watchFields(QWidget *root)
{
    if (!root)
        return;
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        field->removeEventFilter(this);
        field->installEventFilter(this);
    }
}

bool FieldFocus::acceptsFocus() const
{
    return !(m_window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

bool FieldFocus::bypassesWindowManager() const
{
    return m_window->windowFlags() & Qt::X11BypassWindowManagerHint;
}

void FieldFocus::setAcceptsFocus(bool accepts)
{
    if (accepts == acceptsFocus())
        return;
    const Qt::WindowFlags flags = accepts ? m_window->windowFlags() & ~Qt::WindowDoesNotAcceptFocus
                                          : m_window->windowFlags() | Qt::WindowDoesNotAcceptFocus;
    // Changed on the native window in place: QWidget::setWindowFlags would hide and re-create it.
    m_window->overrideWindowFlags(flags);
    if (QWindow *native = m_window->windowHandle())
        native->setFlags(flags);
}

bool FieldFocus::holdsFocus() const
{
    if (const quint32 own = X11Focus::windowOf(m_window))
        return X11Focus::isFocusedWithin(own);
    return QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == m_window->windowHandle();
}

void FieldFocus::beginEditing(QLineEdit *field)
{
    if (m_edited == field)
        return;
    if (!m_edited) {
        // Whoever has the focus now gets it back when the editing ends.
        const quint32 own = X11Focus::windowOf(m_window);
        m_previousFocus = X11Focus::isFocusedWithin(own) ? 0 : X11Focus::focusedWindow();
    }
    m_edited = field;
    connect(field, &QObject::destroyed, this, &FieldFocus::endEditing, Qt::UniqueConnection);
    setAcceptsFocus(true);
    if (bypassesWindowManager()) {
        field->setFocus(Qt::MouseFocusReason);
        field->grabKeyboard();
        m_grabbing = field;
        return;
    }
    // Asked of the X server directly: a window manager may refuse to activate a dock window.
    if (!X11Focus::focus(X11Focus::windowOf(m_window)))
        m_window->activateWindow();
    field->setFocus(Qt::MouseFocusReason);
}

void FieldFocus::endEditing()
{
    if (!m_edited && !acceptsFocus())
        return;
    if (m_edited)
        disconnect(m_edited, &QObject::destroyed, this, &FieldFocus::endEditing);
    m_edited = nullptr;
    if (m_grabbing)
        m_grabbing->releaseKeyboard();
    m_grabbing = nullptr;
    const bool holding = holdsFocus();
    setAcceptsFocus(false);
    const quint32 previous = std::exchange(m_previousFocus, 0);
    // Focus that went elsewhere (the user clicked their own window) stays there.
    if (holding && previous)
        X11Focus::focus(previous);
}

bool FieldFocus::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Shown without the focus; typing into the field needs it.
        beginEditing(field);
        break;
    case QEvent::FocusOut: {
        // The field's own context menu takes the focus only for a moment. While the field holds
        // the keyboard grab, the window losing the focus does not end the editing.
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
    return false;
}

} // namespace quellix::platform
