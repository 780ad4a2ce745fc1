#pragma once

#include "design/HoverRow.h"

#include <QAbstractButton>

namespace quellix {

// A custom-drawn button that keeps its own hover flag and shows the pointing hand while the
// pointer is over it. The hand is given back when the pointer leaves and when the button is
// hidden or destroyed under the pointer. Repaints when the flag changes.
class HoverButton : public HoverRow<QAbstractButton> {
    Q_OBJECT
protected:
    explicit HoverButton(QWidget *parent = nullptr);
};

} // namespace quellix
