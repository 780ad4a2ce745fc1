#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace quellix {

struct IncidentStatus;

// The named colours of the custom look. The island is always dark, so there is one dark palette.
enum class ColorToken {
    contentPrimary,
    contentSecondary,
    contentTertiary,
    contentLink,
    contentInvert,
    contentDestroy,
    contentDestroySecondary,
    strokePrimary,
    strokeDestroySecondary,
    strokeDestroyTertiary,
    surfacePrimary,
    surfaceSecondary,
    surfaceTertiary,
    surfaceInvert,
    tokenBlue,
    tokenRed,
    tokenAmber,
    tokenGreen,
    alarmalade,
};

// The colour scheme a token is resolved in. The island and the panels are dark; the first-run,
// sign-in and integrations windows are pinned to the light scheme.
enum class ColorScheme { dark, light };

// Colours of the native look, read from a QPalette (the desktop's own colours) in one place.
enum class NativeColor {
    label,           // primary text
    secondaryLabel,
    tertiaryLabel,
    accent,          // selection / control accent behind a hovered menu row
    systemBlue,
    systemRed,
    separator,
    secondaryFill,
    tertiaryFill,
    windowBackground,
};

namespace Tokens {

QColor color(ColorToken token);
QColor color(ColorToken token, ColorScheme scheme);
// The asset name of a token ("ContentPrimary"), for logs and tests.
QString name(ColorToken token);
inline constexpr int count = static_cast<int>(ColorToken::alarmalade) + 1;

QColor native(NativeColor role, const QPalette &palette);

// A dark palette built from the tokens: what the custom look's surfaces answer for system roles
// (a tile's "tertiary fill", the separator) and what the island's widgets carry.
const QPalette &darkPalette();

// The light colour scheme, for the windows the design shows light whatever the desktop's
// theme (the sign-in windows): surfacePrimary's light value behind dark text, controls to match.
const QPalette &lightPalette();

// Fixed colours that are not tokens but are drawn by the shared components.
QColor white(qreal opacity = 1.0);
QColor black(qreal opacity = 1.0);
QColor rgb255(int r, int g, int b, qreal opacity = 1.0);

// The veil behind a hovered control.
inline QColor hoverVeil() { return white(0.16); }

} // namespace Tokens

// The status colour, by exact category: triage/paused blue, active/canceled red,
// post-incident amber, closed green, everything else contentSecondary.
ColorToken iconColor(const IncidentStatus &status);

} // namespace quellix
