#pragma once

#include "island/WindowPhaseController.h"

#include <QWidget>

class QLineEdit;

namespace quellix {

namespace platform {
class FieldFocus;
}

// The island's top-level panel: frameless, above other windows, kept out of the task bar and
// the window switcher, translucent where a compositor draws it, and on every virtual desktop.
// It does not accept the keyboard focus, so a click on it leaves the focus with the user's
// window; only while a text field inside it (the list's search field) is being edited does it
// take the keys, and when the editing ends it hands the focus back to the window that had it
// (platform::FieldFocus). On a Wayland desktop's X server (XWayland) it bypasses the window
// manager.
// Its frame is placed by the phase machine and changes at once.
class IslandWindow final : public QWidget, public WindowFrameTarget {
    Q_OBJECT

public:
    explicit IslandWindow(const QRect &frame, QWidget *parent = nullptr);

    QRectF frame() const override { return QRectF(geometry()); }
    void setFrame(const QRectF &frame, bool animate) override;

    // Text fields inside `root` take the focus when pressed, until they lose it, are hidden or
    // go away.
    void takeFocusOnTextFields(QWidget *root);

    // Whether the window accepts the focus now (only while a text field is being edited).
    bool acceptsFocus() const;
    QLineEdit *editedField() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    platform::FieldFocus *m_fieldFocus;
};

} // namespace quellix
