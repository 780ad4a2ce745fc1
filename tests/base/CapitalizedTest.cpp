/*
 * Pins down how capitalized treats word boundaries, letter case and characters outside ASCII, and
 * that the default locale has no influence on it.
 */
#include "base/Capitalized.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace quellix;

TEST(CapitalizedTest, EveryWordFirstUpperRestLower)
{
    // Only whitespace starts a new word and it is kept as it is, so the part after a hyphen stays
    // lower.
    const std::pair<const char *, const char *> cases[] = {
        {"SEV1", "Sev1"},
        {"fixing the issue", "Fixing The Issue"},
        {"in progress", "In Progress"},
        {"", ""},
        {"  two\tspaces\nhere ", "  Two\tSpaces\nHere "},
        {"post-incident", "Post-incident"},
        {"1st response", "1st Response"},
        {"ÉTÉ ünd", "Été Ünd"},
        {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80x"}, // a letter outside the BMP (Deseret) is upper-cased whole
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(capitalized(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(CapitalizedTest, DoesNotFollowTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(capitalized(u"investigating ILK"), QStringLiteral("Investigating Ilk"));
    QLocale::setDefault(previous);
}
