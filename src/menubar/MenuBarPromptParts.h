#pragma once

#include "views/ViewStyle.h"

#include <QFont>
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace quellix {

// Text and row helpers shared by the menu-bar prompts (native look).
namespace MenuBarPromptParts {

// A plain-text label in the system font at `size` and `weight`, coloured by `role`, wrapping
// without a line limit when `wrap`.
QLabel *label(const QString &text, qreal size, QFont::Weight weight, ViewStyle::NativeRole role, bool wrap,
              QWidget *parent);
// The row of answer buttons: a flexible spacer first, then the buttons added later.
QHBoxLayout *actionRow();

} // namespace MenuBarPromptParts

} // namespace quellix
