#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace quellix {

// The app's ordinary windows (the first-run window, the sign-in window, the integrations
// window): a fixed-size top-level window in the light colour scheme, filled with one colour,
// centred on the preferred screen when shown. It holds one content widget. Return presses
// the visible, enabled button marked as the default action. The keyboard reaches every button:
// Tab and Shift+Tab move the focus over the visible, enabled buttons in reading order (top to
// bottom, then left to right), the focused one shows a ring and answers Space and Return. The
// app's other surfaces (the island, the menu-bar panel) keep their buttons out of the focus
// chain; only these windows do this. Each owner keeps its own close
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

    // The outline the focus ring follows on `button`: its face in its own coordinates (the
    // whole widget unless set) and the face's corner radius.
    static void setFocusShape(QWidget *button, const QRectF &face, qreal radius);
    // The same for a button whose face is the whole widget.
    static void setFocusRadius(QWidget *button, qreal radius);
    // The buttons Tab visits now, in order.
    QList<QAbstractButton *> focusChain() const;
    // The ring around the focused button (hidden while no button of this window has the focus).
    QWidget *focusRing() const { return m_ring; }
    // Where the ring is drawn now, in window coordinates: around the focused button, cut to the
    // part its scroll area shows; empty while no ring shows.
    QRectF focusRingRect() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QWidget> m_content;
    QWidget *m_ring = nullptr;
    bool m_closed = false;
    bool m_quiet = false;
};

} // namespace quellix
