#pragma once

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace quellix {

// The app's ordinary windows (the first-run window, the sign-in window, the integrations
// window): a fixed-size top-level window in the light colour scheme, filled with one colour,
// centred on the preferred screen when shown. It holds one content widget. Return presses
// the visible, enabled button marked as the default action. Each owner keeps its own close
// rule: `onCloseRequested` runs when the user closes the window (the window closes either
// way), `onClosed` after any closing, the owner's own included. The window deletes itself
// once closed; `present()` may be called once. Main thread only.
class WindowFrame final : public QWidget {
    Q_OBJECT
public:
    WindowFrame(QSize size, const QString &title, const QColor &background);
    ~WindowFrame() override;

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Centres the window on the preferred screen, shows it in front and activates it.
    void present();
    // Makes the window key and brings it to the front.
    void bringToFront();
    // Closes it without running `onCloseRequested` (`onClosed` still runs).
    void closeQuietly();
    // Shown and not closed.
    bool isOpen() const;

    std::function<void()> onCloseRequested;
    std::function<void()> onClosed;

    // Marks `button` as the window's default action (Return presses it while it is visible
    // and enabled).
    static void markDefaultAction(QAbstractButton *button, bool isDefault = true);
    static bool isDefaultAction(const QWidget *widget);
    // The visible, enabled default-action button under `root`, if any.
    static QAbstractButton *defaultActionIn(QWidget *root);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_content;
    bool m_closed = false;
    bool m_quiet = false;
};

} // namespace quellix
