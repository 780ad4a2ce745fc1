#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace quellix::test {

// Runs `onShown` once when a modal dialog of type T comes up. The code that opened the dialog
// waits in the dialog's own event loop meanwhile, so the watch polls from a timer, which that
// loop runs too. The watch's own timer is the context to schedule further steps on: they stop
// with it.
template <typename T>
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(T *dialog)> onShown)
    {
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, [this, onShown = std::move(onShown)] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || m_dialog)
                return;
            m_dialog = dialog;
            m_seen = true;
            onShown(dialog);
        });
        m_poll.start();
    }
    // The dialog seen (null before it came up and after it went away).
    T *dialog() const { return m_dialog; }
    bool seen() const { return m_seen; }
    QObject *context() { return &m_poll; }

private:
    QTimer m_poll;
    QPointer<T> m_dialog;
    bool m_seen = false;
};

} // namespace quellix::test
