/*
 * Checks the styled button's colours, size, pressed look, hand cursor and clicks for its various
 * styles. The cases send hover and press states to real widgets, then read the values the button
 * would paint with, so no pixels are compared. Hovering a ghost button pushes a hand cursor that
 * has to be popped exactly once, whether the pointer leaves or the button is destroyed. The
 * counting cursor stack is therefore created before the buttons and outlives them.
 */
#include "DesignTestSupport.h"
#include "design/ButtonStyles.h"
#include "design/Tokens.h"

#include <gtest/gtest.h>
#include <memory>

namespace quellix {
namespace {

class ButtonStylesTest : public test::DesignTest {};

TEST_F(ButtonStylesTest, FillAndTextFollowTheHoverFlagPerStyle)
{
    const QColor clear(Qt::transparent);
    struct Case {
        ButtonStyle style;
        QColor idleFill, hoverFill, idleText, hoverText;
    };
    // A primary button changes just its fill on hover and a ghost button just its text; the
    // leading split halves go from a clear fill to a visible one.
    const Case cases[] = {
        {ButtonStyle::quellixPrimary, Tokens::color(ColorToken::surfaceSecondary), Tokens::color(ColorToken::surfaceTertiary),
         Tokens::color(ColorToken::contentPrimary), Tokens::color(ColorToken::contentPrimary)},
        {ButtonStyle::quellixSecondary, clear, Tokens::color(ColorToken::surfaceSecondary),
         Tokens::color(ColorToken::contentSecondary), Tokens::color(ColorToken::contentSecondary)},
        {ButtonStyle::ghostText, clear, clear, Tokens::color(ColorToken::contentTertiary),
         Tokens::color(ColorToken::contentPrimary)},
        {ButtonStyle::splitButtonLeading, clear, Tokens::color(ColorToken::surfaceTertiary),
         Tokens::color(ColorToken::contentPrimary), Tokens::color(ColorToken::contentPrimary)},
        {ButtonStyle::nativePrimarySplitButtonLeading, Tokens::black(0), Tokens::black(0.12), Tokens::white(),
         Tokens::white()},
    };
    // Stands over the whole loop, so a cursor left behind by any of the styles shows up in the
    // depth at the end.
    test::CountingCursorStack cursor;
    for (const Case &c : cases) {
        StyledButton button(c.style, QStringLiteral("Acknowledge"));
        button.show();
        EXPECT_EQ(button.fillColor().rgba(), c.idleFill.rgba()) << int(c.style);
        EXPECT_EQ(button.textColor(), c.idleText) << int(c.style);
        test::hoverEnter(&button);
        EXPECT_TRUE(button.isHovered());
        EXPECT_EQ(button.fillColor().rgba(), c.hoverFill.rgba()) << int(c.style);
        EXPECT_EQ(button.textColor(), c.hoverText) << int(c.style);
        test::hoverLeave(&button);
        EXPECT_EQ(button.fillColor().rgba(), c.idleFill.rgba()) << int(c.style);
    }
    EXPECT_EQ(cursor.depth(), 0);
}

TEST_F(ButtonStylesTest, FixedHeightStylesStay24AndTheOthersGrowWithTheirLabel)
{
    for (ButtonStyle s : {ButtonStyle::quellixPrimary, ButtonStyle::quellixSecondary, ButtonStyle::splitButtonLeading,
                          ButtonStyle::nativeSplitButtonLeading, ButtonStyle::nativePrimarySplitButtonLeading}) {
        StyledButton button(s, QStringLiteral("Retry"));
        EXPECT_EQ(button.sizeHint().height(), 24) << int(s);
    }
    StyledButton outlined(ButtonStyle::nativeOutlined, QStringLiteral("Retry"));
    QFont big = outlined.font();
    StyledButton ghost(ButtonStyle::ghostText, QStringLiteral("Skip"));
    const int ghostHeight = ghost.sizeHint().height();
    // 30 pixels of text cannot fit the fixed 24, so a ghost button has to grow, unlike the styles
    // in the loop above.
    big.setPixelSize(30);
    ghost.setFont(big);
    EXPECT_GT(ghost.sizeHint().height(), ghostHeight);
    // Heights are whole pixels, so more than 13 + 8 - 1 = 20 means at least 21.
    EXPECT_GT(outlined.sizeHint().height(), 13 + 8 - 1);

    // The width is the label plus the horizontal padding (8 + 8, or 8 + 6 for a split half).
    StyledButton primary(ButtonStyle::quellixPrimary, QStringLiteral("Retry"));
    StyledButton split(ButtonStyle::splitButtonLeading, QStringLiteral("Retry"));
    // Both have the same label, so its width cancels out: (8 + 8) - (8 + 6) = 2.
    EXPECT_EQ(primary.sizeHint().width() - split.sizeHint().width(), 2);
}

TEST_F(ButtonStylesTest, NativeOutlinedIsDimmedWhilePressedWithTheHoveredFill)
{
    StyledButton button(ButtonStyle::nativeOutlined, QStringLiteral("Retry"));
    button.resize(button.sizeHint());
    button.show();
    test::hoverEnter(&button);
    // setDown sets the pressed state without a mouse event, so it can be held while the values are
    // read and no click follows.
    button.setDown(true);
    EXPECT_DOUBLE_EQ(button.drawOpacity(), 0.7);
    // The fill must stay the hovered one while pressed. The tolerance covers the rounding of the
    // stored alpha.
    EXPECT_NEAR(button.fillColor().alphaF(), 0.15, 0.01);
    button.setDown(false);
    EXPECT_DOUBLE_EQ(button.drawOpacity(), 1.0);

    StyledButton primary(ButtonStyle::quellixPrimary, QStringLiteral("Retry"));
    // Dimming belongs to the outlined style; a pressed primary button stays at full opacity.
    primary.setDown(true);
    EXPECT_DOUBLE_EQ(primary.drawOpacity(), 1.0);
}

TEST_F(ButtonStylesTest, GhostButtonKeepsTheHandCursorBalanced)
{
    test::CountingCursorStack cursor;
    {
        // Removed while hovered: exactly one pop.
        auto button = std::make_unique<StyledButton>(ButtonStyle::ghostText, QStringLiteral("Skip"));
        button->show();
        test::hoverEnter(button.get());
        // A second enter without a leave must not push again, because a single pop would then
        // leave one hand on the stack.
        test::hoverEnter(button.get());
        EXPECT_EQ(cursor.pushes, 1);
        // A destroyed button gets no leave event, so its end has to pop the cursor itself.
        button.reset();
        EXPECT_EQ(cursor.pops, 1);
    }
    {
        // Left, then removed: nothing more.
        auto button = std::make_unique<StyledButton>(ButtonStyle::ghostText, QStringLiteral("Skip"));
        button->show();
        test::hoverEnter(button.get());
        test::hoverLeave(button.get());
        // Leaving has already popped. Hiding and destroying also end a hover, so each must notice
        // that there is nothing left to pop.
        button->hide();
        button.reset();
    }
    // One push and one pop from each of the two blocks.
    EXPECT_EQ(cursor.pushes, 2);
    EXPECT_EQ(cursor.pops, 2);

    StyledButton primary(ButtonStyle::quellixPrimary, QStringLiteral("Ack"));
    primary.show();
    test::hoverEnter(&primary);
    EXPECT_EQ(cursor.pushes, 2);  // only the ghost style shows the hand
}

TEST_F(ButtonStylesTest, ClickRunsOnRelease)
{
    StyledButton button(ButtonStyle::quellixPrimary, QStringLiteral("Retry"));
    // The button needs its real size, as a click takes effect only when it is released inside the
    // button.
    button.resize(button.sizeHint());
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    test::click(&button);
    test::click(&button);
    // QAbstractButton emits clicked once for a press and its release, so two clicks give 2, not 4.
    EXPECT_EQ(clicks, 2);
}

} // namespace
} // namespace quellix
