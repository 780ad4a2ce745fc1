#pragma once

#include "island/WindowPhaseController.h"

#include <QWidget>

namespace quellix {

// The island's top-level panel: frameless, above other windows, kept out of the task bar and
// the window switcher, shown without taking the focus, translucent where a compositor draws
// it, and on every virtual desktop. It takes the keyboard focus only when a text field inside it
// is clicked (the list's search field). Its frame is placed by the phase machine and changes
// at once.
class IslandWindow final : public QWidget, public WindowFrameTarget {
    Q_OBJECT

public:
    explicit IslandWindow(const QRect &frame, QWidget *parent = nullptr);

    QRectF frame() const override { return QRectF(geometry()); }
    void setFrame(const QRectF &frame, bool animate) override;

    // Text fields inside `root` activate the window when clicked (and only then).
    void takeFocusOnTextFields(QWidget *root);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quellix
