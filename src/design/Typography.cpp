/*
 * Builds the fonts and text styles of the app. Inter fonts and the desktop's UI font share one
 * size conversion and one weight mapping, and the styles pair a font with a colour already looked
 * up from the tokens. Fonts refer to their families only by name, so registerFonts() should run
 * after the application object exists and before text is drawn; it loads the faces and then tests
 * them through the same interFont() that the styles use.
 */
#include "design/Typography.h"

#include "base/LoggerFactory.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace quellix {

qreal letterSpacing(qreal size)
{
    // NaN needs its own test: it fails every comparison and would otherwise fall through to -1.44.
    // Only 12 belongs to the step below it; the later limits belong to the next step, so 13.5
    // gives -0.07 and 36 gives -1.44.
    if (std::isnan(size) || size <= 12.0)
        return 0.0;
    if (size < 13.5)
        return -0.065;
    if (size < 15.0)
        return -0.07;
    if (size < 20.0)
        return -0.2;
    if (size < 36.0)
        return -0.36;
    return -1.44;
}

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    }
    return QFont::Normal;
}

namespace {

// Sizes are device-independent pixels; QFont wants points at the screen's logical resolution.
void setPixelSizeF(QFont &font, qreal pixels)
{
    // Used when there is no screen to ask.
    qreal dpi = 96.0;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    // Points keep fractional sizes, which QFont's whole-number pixel size cannot. 12 pixels are 9
    // points at 96 dpi and 7.2 at 120. The lower bound of 1 also catches zero, negative and NaN
    // sizes, as QFont accepts only positive ones.
    font.setPointSizeF(std::max<qreal>(1.0, pixels) * 72.0 / dpi);
}

} // namespace

QFont interFont(qreal size, FontWeight weight)
{
    QFont font(QString::fromLatin1(Fonts::interFamily));
    setPixelSizeF(font, size);
    font.setWeight(qtWeight(weight));
    // Absolute spacing adds this amount after each glyph; the percentage mode would read the same
    // number as a share of the glyph's width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing(size));
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont sfFont(qreal size, FontWeight weight)
{
    // Starts from a copy of the application font, so the family and other settings of the desktop
    // carry over.
    QFont font = QGuiApplication::font();
    setPixelSizeF(font, size);
    font.setWeight(qtWeight(weight));
    return font;
}

TextStyle interStyle(qreal size, FontWeight weight, ColorToken color, qreal lineSpacing)
{
    return {interFont(size, weight), Tokens::color(color), lineSpacing};
}

TextStyle interStyle(qreal size, FontWeight weight, ColorToken color, ColorScheme scheme, qreal lineSpacing)
{
    return {interFont(size, weight), Tokens::color(color, scheme), lineSpacing};
}

TextStyle onboardingTitle(ColorScheme scheme)
{
    // Does not go through interFont(), which would track 32 points by -0.36.
    QFont font(QString::fromLatin1(Fonts::displaySerifFamily));
    setPixelSizeF(font, 32);
    return {font, Tokens::color(ColorToken::contentPrimary, scheme), 0};
}

TextStyle caption()
{
    return interStyle(12, FontWeight::regular, ColorToken::contentSecondary);
}

TextStyle smallCaption()
{
    return caption();
}

TextStyle toggleButtonStyle()
{
    return interStyle(12, FontWeight::medium, ColorToken::contentSecondary);
}

QStringList Fonts::registerFonts()
{
    // The static initialiser runs the work and the logging on the first call only. Later calls
    // return the same list, so a font that failed to load is not tried again.
    static QStringList problems = [] {
        QStringList found;
        const OLogger log = LoggerFactory::logger(QStringLiteral("design"));
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/quellix/fonts/STKBureauSerif-Book.ttf")) < 0)
            found << QStringLiteral("the display serif could not be loaded");

        const QString inter = QString::fromLatin1(interFamily);
        if (!QFontDatabase::families().contains(inter)) {
            // The font package's files, for a desktop whose font configuration does not list them.
            const QDir dir(QStringLiteral("/usr/share/fonts/opentype/inter"));
            // The results are not checked here, because the family and weight tests below report
            // whatever is still unavailable.
            for (const char *file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf"})
                QFontDatabase::addApplicationFont(dir.filePath(QString::fromLatin1(file)));
        }
        for (const QString &family : {inter, QString::fromLatin1(displaySerifFamily)}) {
            if (!QFontDatabase::families().contains(family))
                found << QStringLiteral("font family %1 does not resolve").arg(family);
        }
        for (FontWeight w : {FontWeight::regular, FontWeight::medium, FontWeight::semibold}) {
            // QFontInfo describes the font actually matched, while QFont only repeats the request,
            // so a substituted family or a missing weight shows up here.
            const QFontInfo info(interFont(13, w));
            if (info.family() != inter || info.weight() != qtWeight(w))
                found << QStringLiteral("Inter weight %1 resolves to %2 %3")
                             .arg(QString::number(int(qtWeight(w))), info.family(), QString::number(info.weight()));
        }
        for (const QString &p : found)
            log.error(QStringLiteral("Font problem: ") + p);
        return found;
    }();
    return problems;
}

} // namespace quellix
