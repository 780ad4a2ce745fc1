#pragma once

#include "design/Tokens.h"

#include <QFont>
#include <QStringList>

namespace quellix {

// Tracking in points for custom-look text of `size` points: 0 up to 12 (also for negative
// sizes and NaN), -0.065 below 13.5, -0.07 below 15, -0.2 below 20, -0.36 below 36, else -1.44.
qreal letterSpacing(qreal size);

// The three weights the app uses.
enum class FontWeight { regular, medium, semibold };
QFont::Weight qtWeight(FontWeight weight);

// Sizes are points, drawn as device-independent pixels.
// Custom look: "Inter" at `size`, `weight`, tracked by letterSpacing(size).
QFont interFont(qreal size, FontWeight weight);
// Native look: the desktop's UI font at `size` and `weight`, no tracking.
QFont sfFont(qreal size, FontWeight weight);

// A font together with its colour and extra line spacing: what a text style applies.
struct TextStyle {
    QFont font;
    QColor color;
    qreal lineSpacing = 0;
};

TextStyle interStyle(qreal size, FontWeight weight, ColorToken color, qreal lineSpacing = 0);
TextStyle interStyle(qreal size, FontWeight weight, ColorToken color, ColorScheme scheme, qreal lineSpacing = 0);
// The onboarding title: display serif, 32 points, contentPrimary, no tracking.
TextStyle onboardingTitle(ColorScheme scheme = ColorScheme::dark);
// Inter 12 regular, contentSecondary (caption and small caption are the same style).
TextStyle caption();
TextStyle smallCaption();
// The expand/collapse toggle: Inter 12 medium, contentSecondary, one look in every state.
TextStyle toggleButtonStyle();

namespace Fonts {

inline constexpr const char *interFamily = "Inter";
inline constexpr const char *displaySerifFamily = "STKBureauSerif-Book";

// Registers the bundled display serif and, when the desktop lacks them, the Inter faces of the
// font package, then checks that both families resolve by name with the weights used. Returns
// the problems found (empty when everything resolves); each is logged once. Idempotent.
QStringList registerFonts();

} // namespace Fonts

} // namespace quellix
