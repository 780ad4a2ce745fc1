#pragma once

#include "island/WindowPhaseController.h"

#include <QWidget>

namespace quellix {

// The island's top-level panel: frameless, above other windows, kept out of the task bar and
// the window switcher, shown without taking the focus, translucent where a compositor draws
// it. Its frame is placed by the phase machine and changes at once.
class IslandWindow final : public QWidget, public WindowFrameTarget {
    Q_OBJECT

public:
    explicit IslandWindow(const QRect &frame, QWidget *parent = nullptr);

    QRectF frame() const override { return QRectF(geometry()); }
    void setFrame(const QRectF &frame, bool animate) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace quellix
