#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace quellix::platform {

// The text fields of a top-level window that is shown without the keyboard focus (the island;
// the menu-bar panel where it bypasses the window manager), so that a click on it leaves the
// focus with the user's window. A field that is pressed takes the keys until it loses the focus,
// is hidden or goes away; the window accepts the focus only for that time.
//
// Under a window manager (plain X11, GNOME Shell, KWin) the window takes the X server's focus
// for that time and then hands it back to the window that had it. A window that bypasses the
// window manager (X11BypassWindowManagerHint, on the X server of other Wayland desktops) takes
// no focus at all: those desktops' window managers take the X server's focus back (sway) or
// keep the keyboard from the user's own window for good; the field grabs the keyboard instead,
// and the window losing the focus does not end the editing then (a click elsewhere hides the
// window, which does). Keys reach it while the desktop sends them to the X server, that is while
// one of its windows has the focus. Main thread only.
class FieldFocus final : public QObject {
    Q_OBJECT

public:
    // `window` must outlive this object (it is usually its parent).
    explicit FieldFocus(QWidget *window);

    // Text fields inside `root` take the focus when pressed.
    void watchFields(QWidget *root);

    // Whether the window accepts the focus now (only while a text field is being edited).
    bool acceptsFocus() const;
    QLineEdit *editedField() const { return m_edited; }
    // Whether the edited field holds the keyboard grab.
    bool grabsKeyboard() const { return m_grabbing != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginEditing(QLineEdit *field);
    void endEditing();
    void setAcceptsFocus(bool accepts);
    bool holdsFocus() const;
    bool bypassesWindowManager() const;

    QWidget *m_window;
    QPointer<QLineEdit> m_edited;
    QPointer<QLineEdit> m_grabbing; // the field that holds the keyboard grab while it is edited
    quint32 m_previousFocus = 0;    // the X window that had the focus when the editing began
};

} // namespace quellix::platform
