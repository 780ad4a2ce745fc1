/*
 * Pins the design layer's constants to literal expectations: tracking per font size, icon colour
 * and sort key per status category, colour tokens, and the font families Qt really resolves. The
 * table-driven tests stream the input into the failure message, so a failing row names itself. The
 * last test works on a small widget tree instead, because a look comes from a widget's ancestors
 * and has to follow when the tree or a mark changes.
 */
#include "design/Tokens.h"
#include "design/Typography.h"
#include "model/IncidentStatus.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quellix {
namespace {

TEST(LetterSpacing, FollowsTheBandsAtEveryBoundary)
{
    struct Case {
        qreal size;
        qreal tracking;
    };
    // Bands include their lower end, so 13.49 still gives -0.065 while 13.5 gives -0.07. The
    // exception is 12, which stays at 0 until 12.0001. Negative sizes and NaN give 0, and infinity
    // falls into the top band.
    const Case cases[] = {
        {-4, 0},       {0, 0},      {11, 0},         {12, 0},       {12.0001, -0.065}, {12.5, -0.065},
        {13, -0.065},  {13.49, -0.065}, {13.5, -0.07}, {14, -0.07}, {14.99, -0.07},   {15, -0.2},
        {16, -0.2},    {19.99, -0.2}, {20, -0.36},   {32, -0.36},   {35.99, -0.36},    {36, -1.44},
        {48, -1.44},   {std::numeric_limits<qreal>::infinity(), -1.44},
        {std::numeric_limits<qreal>::quiet_NaN(), 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(letterSpacing(c.size), c.tracking) << "size " << c.size;
}

TEST(LetterSpacing, InterFontCarriesTheTrackingOfItsSize)
{
    // QFont keeps letter spacing in 1/64 pixel steps.
    constexpr double step = 1.0 / 64;
    EXPECT_DOUBLE_EQ(interFont(12, FontWeight::regular).letterSpacing(), 0.0);
    // A tolerance is needed because -0.065 is no multiple of 1/64: the nearest step is -4/64 =
    // -0.0625.
    EXPECT_NEAR(interFont(13, FontWeight::regular).letterSpacing(), -0.065, step);
    EXPECT_NEAR(interFont(20, FontWeight::medium).letterSpacing(), -0.36, step);
    EXPECT_NEAR(interFont(40, FontWeight::semibold).letterSpacing(), -1.44, step);
    EXPECT_EQ(interFont(20, FontWeight::medium).letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(caption().font.letterSpacing(), 0.0);
    // Size 20 would give -0.36 in Inter, so zero here shows that the tracking belongs to that
    // family and not to the size alone.
    EXPECT_EQ(sfFont(20, FontWeight::regular).letterSpacing(), 0.0);
}

TEST(StatusStyle, ColourAndSortKeyByExactCategory)
{
    struct Case {
        const char *category;
        ColorToken color;
        int sortKey;
    };
    // Matching is exact: a capital, an underscore, another spelling, a leading space or an empty
    // text all land on the fallback, whose 99 sorts after the known 1 to 8. "merged" and
    // "declined" share the fallback's colour, so just their sort keys tell them from an unknown
    // category.
    const Case cases[] = {
        {"triage", ColorToken::tokenBlue, 1},
        {"active", ColorToken::tokenRed, 2},
        {"post-incident", ColorToken::tokenAmber, 3},
        {"closed", ColorToken::tokenGreen, 4},
        {"merged", ColorToken::contentSecondary, 5},
        {"declined", ColorToken::contentSecondary, 6},
        {"canceled", ColorToken::tokenRed, 7},
        {"paused", ColorToken::tokenBlue, 8},
        {"Triage", ColorToken::contentSecondary, 99},
        {"post_incident", ColorToken::contentSecondary, 99},
        {"cancelled", ColorToken::contentSecondary, 99},
        {" active", ColorToken::contentSecondary, 99},
        {"", ColorToken::contentSecondary, 99},
    };
    for (const Case &c : cases) {
        IncidentStatus status;
        status.category = QString::fromUtf8(c.category);
        EXPECT_EQ(iconColor(status), c.color) << c.category;
        EXPECT_EQ(status.categorySortKey(), c.sortKey) << c.category;
    }
}

TEST(Tokens, EveryTokenHasItsOwnNameAndAVisibleColour)
{
    QSet<QString> names;
    // Walks the enum by number, which needs its values to run from 0 without gaps.
    for (int i = 0; i < Tokens::count; ++i) {
        const auto token = static_cast<ColorToken>(i);
        names.insert(Tokens::name(token));
        EXPECT_GT(Tokens::color(token).alpha(), 0) << Tokens::name(token).toStdString();
    }
    // Two tokens with the same name would collapse into one set entry and make the size fall
    // short.
    EXPECT_EQ(names.size(), 19);
    // Text on the island's black must stand out, in the order primary > secondary > tertiary.
    EXPECT_GT(Tokens::color(ColorToken::contentPrimary).lightness(), Tokens::color(ColorToken::contentSecondary).lightness());
    EXPECT_GT(Tokens::color(ColorToken::contentSecondary).lightness(), Tokens::color(ColorToken::contentTertiary).lightness());
    EXPECT_GT(Tokens::color(ColorToken::contentTertiary).lightness(), Tokens::color(ColorToken::surfaceTertiary).lightness());
}

TEST(Fonts, InterAndTheDisplaySerifResolveByName)
{
    EXPECT_TRUE(Fonts::registerFonts().isEmpty()) << Fonts::registerFonts().join(QStringLiteral("; ")).toStdString();
    for (FontWeight w : {FontWeight::regular, FontWeight::medium, FontWeight::semibold}) {
        // QFontInfo reports the font that was matched, whereas QFont would repeat the requested
        // family even after a fallback.
        const QFontInfo info(interFont(13, w));
        EXPECT_EQ(info.family(), QStringLiteral("Inter"));
        EXPECT_EQ(info.weight(), qtWeight(w));
    }
    EXPECT_EQ(QFontInfo(onboardingTitle().font).family(), QStringLiteral("STKBureauSerif-Book"));
    EXPECT_DOUBLE_EQ(onboardingTitle().font.letterSpacing(), 0.0);
}

} // namespace
} // namespace quellix

#include "design/Dropdown.h"
#include "design/Look.h"

namespace quellix {
namespace {

TEST(Look, ResolvedFromTheNearestMarkedAncestorAndRefreshedWhenItChanges)
{
    QWidget panel, island;
    auto *inner = new QWidget(&panel);
    auto *trigger = new DropdownButton(QStringLiteral("New window"), false, 172, 12, FontWeight::medium, inner);
    EXPECT_EQ(trigger->look(), Look::custom);  // no marked ancestor
    Looks::setSurfaceLook(&panel, Look::native);
    EXPECT_EQ(trigger->look(), Look::native);  // the root's look reaches widgets built before it was set
    EXPECT_EQ(trigger->labelFont(), sfFont(13, FontWeight::regular));
    inner->setParent(&island);
    // Qt tells the moved widget about its new parent, not the widgets below it, so the button
    // needs this refresh of the subtree.
    Looks::refresh(inner);
    EXPECT_EQ(trigger->look(), Look::custom);  // moved to a surface without a mark
    trigger->setParent(&panel);
    EXPECT_EQ(trigger->look(), Look::native);  // a widget that changes parent resolves again itself
    Looks::setSurfaceLook(&island, Look::custom);
    EXPECT_EQ(Looks::resolve(inner), Look::custom);
}

} // namespace
} // namespace quellix
