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

// A plain-text label in the system font at `size` and `weight`, coloured by `role`. With
// `wrap` it wraps without a line limit, height for width, breaking a word that is longer than
// the line (a MenuBarSpacedLabel without extra line spacing); without, it stays on one line.
QLabel *label(const QString &text, qreal size, QFont::Weight weight, ViewStyle::NativeRole role, bool wrap,
              QWidget *parent);
// Extra points between the lines of a prompt's body text.
inline constexpr qreal kBodyLineSpacing = 4;
// A prompt's body: plain text in the system font 13 pt regular, secondary label colour,
// wrapping without a line limit, kBodyLineSpacing between its lines.
QLabel *bodyLabel(const QString &text, QWidget *parent);
// The row of answer buttons: a flexible spacer first, then the buttons added later.
QHBoxLayout *actionRow();

} // namespace MenuBarPromptParts

} // namespace quellix
