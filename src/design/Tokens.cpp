/*
 * Supplies the colours of the interface, from fixed tokens in a dark and a light scheme, from
 * roles derived from a given palette, and as two ready-made palettes. A token's enum value is the
 * row index into both tables, so the rows have to keep the order of ColorToken. Incident statuses
 * are mapped to tokens rather than colours, which leaves the choice of scheme to the caller.
 */
#include "design/Tokens.h"

#include "design/Painting.h"

#include "model/IncidentStatus.h"

#include <array>

namespace quellix {

namespace {

// rgb carries no alpha; the separate alpha runs from 0 to 255, so StrokePrimary's 31 in the dark
// table is about 12 % white. A table with too many rows does not compile, but one with too few
// does, its last entries being zeroed with a null name.
struct TokenEntry {
    const char *name;
    QRgb rgb;
    int alpha;
};

// One coherent dark palette: neutral greys for content and surfaces, saturated tokens for status.
constexpr std::array<TokenEntry, Tokens::count> kTokens{{
    {"ContentPrimary", 0xF5F5F5, 255},
    {"ContentSecondary", 0xA3A3A3, 255},
    {"ContentTertiary", 0x8A8A8A, 255},  // 4.5:1 and more on black and the surfaces up to SurfaceSecondary
    {"ContentLink", 0x6CA8FF, 255},
    {"ContentInvert", 0x0A0A0A, 255},
    {"ContentDestroy", 0xF87171, 255},
    {"ContentDestroySecondary", 0xB45454, 255},
    {"StrokePrimary", 0xFFFFFF, 31},
    {"StrokeDestroySecondary", 0x7F1D1D, 255},
    {"StrokeDestroyTertiary", 0x450A0A, 255},
    {"SurfacePrimary", 0x141414, 255},
    {"SurfaceSecondary", 0x232323, 255},
    {"SurfaceTertiary", 0x343434, 255},
    {"SurfaceInvert", 0xF5F5F5, 255},
    {"TokenBlue", 0x3B82F6, 255},
    {"TokenRed", 0xEF4444, 255},
    {"TokenAmber", 0xF59E0B, 255},
    {"TokenGreen", 0x22C55E, 255},
    {"Alarmalade", 0xF25533, 255},
}};

// The light scheme: the same roles on a light ground (dark content, dark inverted surfaces).
constexpr std::array<TokenEntry, Tokens::count> kLightTokens{{
    {"ContentPrimary", 0x171717, 255},
    {"ContentSecondary", 0x5C5C5C, 255},
    {"ContentTertiary", 0x6B6B6B, 255},  // 4.5:1 and more on white and the warm onboarding fill
    {"ContentLink", 0x2563EB, 255},
    {"ContentInvert", 0xFAFAFA, 255},
    {"ContentDestroy", 0xDC2626, 255},
    {"ContentDestroySecondary", 0xB91C1C, 255},
    {"StrokePrimary", 0x000000, 26},
    {"StrokeDestroySecondary", 0xFCA5A5, 255},
    {"StrokeDestroyTertiary", 0xF87171, 255},
    {"SurfacePrimary", 0xFFFFFF, 255},
    {"SurfaceSecondary", 0xF4F4F4, 255},
    {"SurfaceTertiary", 0xE6E6E6, 255},
    {"SurfaceInvert", 0x171717, 255},
    {"TokenBlue", 0x2563EB, 255},
    {"TokenRed", 0xDC2626, 255},
    {"TokenAmber", 0xD97706, 255},
    {"TokenGreen", 0x16A34A, 255},
    {"Alarmalade", 0xF25533, 255},
}};

} // namespace

// Without a scheme the dark table is used, whatever palette the application shows.
QColor Tokens::color(ColorToken token)
{
    return color(token, ColorScheme::dark);
}

QColor Tokens::color(ColorToken token, ColorScheme scheme)
{
    // The index is not checked: the token has to be a real enumerator below Tokens::count.
    const auto &e = (scheme == ColorScheme::light ? kLightTokens : kTokens)[static_cast<size_t>(token)];
    // QColor built from a QRgb ignores its alpha and is opaque, so the alpha has to be set
    // afterwards.
    QColor c(e.rgb);
    c.setAlpha(e.alpha);
    return c;
}

QString Tokens::name(ColorToken token)
{
    // Names are read from the dark table alone; the light one repeats them in the same order.
    return QString::fromLatin1(kTokens[static_cast<size_t>(token)].name);
}

QColor Tokens::native(NativeColor role, const QPalette &palette)
{
    // The Active group is named explicitly so that the colours do not change when a window loses
    // focus. Labels, separator and fills all derive from this one text colour, so they turn light
    // or dark along with the palette.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    switch (role) {
    case NativeColor::label: return text;
    // Both read at 4.5:1 and more on the desktop's window colour, light or dark (the tertiary
    // one is the lightest text there is, so it still has to be read).
    case NativeColor::secondaryLabel: return Painting::withOpacity(text, 0.7);
    case NativeColor::tertiaryLabel: return Painting::withOpacity(text, 0.6);
    case NativeColor::accent: return palette.color(QPalette::Active, QPalette::Highlight);
    case NativeColor::systemBlue: return palette.color(QPalette::Active, QPalette::Highlight);
    case NativeColor::systemRed: return QColor(0xE5, 0x3E, 0x3E);  // no palette role carries a red
    case NativeColor::separator: return Painting::withOpacity(text, 0.12);
    case NativeColor::secondaryFill: return Painting::withOpacity(text, 0.08);
    case NativeColor::tertiaryFill: return Painting::withOpacity(text, 0.05);
    case NativeColor::windowBackground: return palette.color(QPalette::Active, QPalette::Window);
    }
    // Reached only by a value that matches none of the cases.
    return text;
}

// Built on the first call and kept for the rest of the program, so the reference can be held.
// Setting a role without naming a group sets it for Active, Inactive and Disabled alike; roles not
// set here keep what a default-constructed palette holds.
const QPalette &Tokens::darkPalette()
{
    static const QPalette palette = [] {
        QPalette p;
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::Base, color(ColorToken::surfacePrimary));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Text, color(ColorToken::contentPrimary));
        p.setColor(QPalette::ButtonText, color(ColorToken::contentPrimary));
        p.setColor(QPalette::Button, color(ColorToken::surfaceSecondary));
        p.setColor(QPalette::Highlight, color(ColorToken::tokenBlue));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, color(ColorToken::contentLink));
        p.setColor(QPalette::ToolTipBase, color(ColorToken::surfaceSecondary));
        p.setColor(QPalette::ToolTipText, color(ColorToken::contentPrimary));
        p.setColor(QPalette::PlaceholderText, color(ColorToken::contentTertiary));
        return p;
    }();
    return palette;
}

const QPalette &Tokens::lightPalette()
{
    // The two-colour constructor takes the button colour first and the window colour second:
    // 0xF0F0F0 for buttons, 0xFFFFFF for windows.
    static const QPalette palette = [] {
        // surfacePrimary and surfaceSecondary in the light scheme; the palette derives the
        // bevel shades from them.
        QPalette p(QColor(0xF0F0F0), QColor(0xFFFFFF));
        const QColor text(0x141414);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::Base, QColor(0xFFFFFF));
        p.setColor(QPalette::Highlight, color(ColorToken::tokenBlue));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(0x1D4ED8));
        p.setColor(QPalette::ToolTipBase, QColor(0xF5F5F5));
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x737373));
        // These have to come after the calls without a group, which write the Disabled group too
        // and would overwrite the grey.
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x737373));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x737373));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x737373));
        return p;
    }();
    return palette;
}

// The opacity has to lie between 0 and 1; fromRgbF returns an invalid colour for an alpha outside
// that range.
QColor Tokens::white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QColor Tokens::black(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, opacity);
}

// The components run from 0 to 255, but the opacity from 0 to 1: rgb255(255, 0, 0, 0.5) is
// half-transparent red.
QColor Tokens::rgb255(int r, int g, int b, qreal opacity)
{
    QColor c(r, g, b);
    c.setAlphaF(opacity);
    return c;
}

// Categories are compared exactly, case included. "paused" gives tokenBlue, which is 0x3B82F6 in
// the dark scheme and 0x2563EB in the light one.
ColorToken iconColor(const IncidentStatus &status)
{
    const QString &c = status.category;
    if (c == QLatin1String("triage") || c == QLatin1String("paused"))
        return ColorToken::tokenBlue;
    if (c == QLatin1String("active") || c == QLatin1String("canceled"))
        return ColorToken::tokenRed;
    if (c == QLatin1String("post-incident"))
        return ColorToken::tokenAmber;
    if (c == QLatin1String("closed"))
        return ColorToken::tokenGreen;
    // An empty or unknown category gets a neutral grey instead of a status colour, so a new
    // category needs its own branch above to stand out.
    return ColorToken::contentSecondary;
}

} // namespace quellix
