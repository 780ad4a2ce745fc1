#pragma once

#include <QPointer>
#include <QWidget>

namespace quellix {

namespace platform {
class FieldFocus;
}

// The menu-bar panel's window: frameless, above other windows, a tool window (no taskbar
// entry), translucent outside its painted rounded background (radius 13). It takes the
// keyboard focus when shown, so the list's search field can take typing. Its one child fills it.
// Under X11 it is on every desktop, like the tray it hangs from.
//
// Where the desktop's window manager would not put it where it asks (the X server of some
// Wayland desktops: sway centres it, weston cascades it) it bypasses the window manager, as the
// island does: the X server alone places and stacks it, and it takes no focus when shown; its
// text fields take the keys while they are edited (platform::FieldFocus).
//
// A window manager may report a size it has already replaced: openbox, taking on the window
// as it shows, announces the size it had then after it has applied the app's next one. Qt
// believes the last report, and the panel would keep its old size with the new content cut
// off. A reported size other than the one asked for is answered by asking once more; a window
// manager that keeps its own size after that is left to it.
class MenuBarPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kInitialHeight = 550;
    static constexpr qreal kCornerRadius = 13;

    explicit MenuBarPanel(QWidget *parent = nullptr);

    // Installs `content` as the one child (null removes the current one).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Whether the window bypasses the window manager; it then takes no focus when shown.
    bool bypassesWindowManager() const { return windowFlags() & Qt::X11BypassWindowManagerHint; }
    // Text fields inside `root` (a page the content has put up) take the keys when pressed
    // where the window takes no focus when shown.
    void watchTextFields(QWidget *root);
    platform::FieldFocus *fieldFocus() const { return m_fieldFocus; }

    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_content;
    QSize m_asked;              // the last size the app gave the panel
    bool m_askedAgain = false;  // the window manager reported another, and it was asked once more
    platform::FieldFocus *m_fieldFocus = nullptr; // only where the window bypasses the window manager
    int m_paints = 0;
};

} // namespace quellix
