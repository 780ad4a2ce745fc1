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
    platform::FieldFocus *m_fieldFocus = nullptr; // only where the window bypasses the window manager
    int m_paints = 0;
};

} // namespace quellix
