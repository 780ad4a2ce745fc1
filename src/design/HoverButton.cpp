/*
 * Adds one rule to the hover row: clicks leave focus alone.
 */
#include "design/HoverButton.h"

namespace quellix {

HoverButton::HoverButton(QWidget *parent) : HoverRow<QAbstractButton>(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

} // namespace quellix
