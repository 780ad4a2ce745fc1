/*
 * Drives a clickable incident reference label through copying, tracking, hovering and its tooltip.
 * The fixture hands one manual timer source to the label, and in one test to the tooltip host as
 * well, so time passes just when a test advances it. A click fills the clipboard and switches
 * icon, tooltip and accessible name to a confirmation, which a timer or a new reference takes
 * back. Recorders for analytics events and cursor changes live as long as the fixture, so their
 * counts add up over a whole test.
 */
#include "DesignTestSupport.h"
#include "design/IncidentReferenceLabel.h"
#include "design/Tokens.h"
#include "design/Tooltip.h"
#include "support/ManualTimerSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace quellix {
namespace {

class ReferenceLabelTest : public test::DesignTest {
protected:
    // Without an id the label still copies but reports no event. The returned pointer owns the
    // label although root is its Qt parent, so it must go before root does; otherwise root would
    // delete the label a second time. Locals in a test body meet this, as the fixture outlives
    // them.
    std::unique_ptr<IncidentReferenceLabel> make(std::optional<QString> id)
    {
        auto label = std::make_unique<IncidentReferenceLabel>(QStringLiteral("INC-42"), id, &root, timers);
        root.show();
        label->show();
        return label;
    }
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    QWidget root;
    test::ScopedAnalytics analytics;
    test::CountingCursorStack cursor;
};

TEST_F(ReferenceLabelTest, CopiesTracksAndConfirmsForTwoSeconds)
{
    auto label = make(QStringLiteral("01HX"));
    // Puts other text on the clipboard first, so the check after the click can't pass on a value
    // left by an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    test::click(label.get());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("INC-42"));
    ASSERT_EQ(analytics->tracked.size(), 1);
    EXPECT_EQ(analytics->tracked[0].first, QStringLiteral("incident.reference_copied"));
    EXPECT_EQ(analytics->tracked[0].second.value(QStringLiteral("incident_id")), QStringLiteral("01HX"));
    EXPECT_TRUE(label->didCopy());
    EXPECT_EQ(label->iconName(), QStringLiteral("checkmark"));
    EXPECT_EQ(label->tooltipText(), QStringLiteral("Copied!"));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Copied incident reference INC-42"));
    EXPECT_EQ(label->objectName(), QStringLiteral("incident-reference-copy"));

    // A second click 1.5 s later restarts the window from that click.
    timers->advance(1500ms);
    test::click(label.get());
    EXPECT_EQ(analytics->tracked.size(), 2);
    // This reaches 1500 + 1999 = 3499 ms after the first click. Had that click's timer survived,
    // it would have ended the confirmation at 2000 ms.
    timers->advance(1999ms);
    EXPECT_TRUE(label->didCopy());
    timers->advance(1ms);
    EXPECT_FALSE(label->didCopy());
    EXPECT_EQ(label->iconName(), QStringLiteral("copy"));
    EXPECT_EQ(label->tooltipText(), QStringLiteral("Copy reference"));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Copy incident reference INC-42"));
}

TEST_F(ReferenceLabelTest, WithoutAnIdItCopiesButTracksNothing)
{
    auto label = make(std::nullopt);
    test::click(label.get());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("INC-42"));
    EXPECT_TRUE(label->didCopy());
    EXPECT_TRUE(analytics->tracked.isEmpty());
}

TEST_F(ReferenceLabelTest, ANewReferenceEndsTheConfirmationAtOnce)
{
    auto label = make(QStringLiteral("01HX"));
    test::click(label.get());
    label->setReference(QStringLiteral("INC-43"), QStringLiteral("01HY"));
    EXPECT_FALSE(label->didCopy());
    EXPECT_EQ(label->iconName(), QStringLiteral("copy"));
    // Runs well past the two seconds the click asked for, so a timer that outlived the new
    // reference would get its chance to fire.
    timers->advance(3s);
    EXPECT_FALSE(label->didCopy());
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(ReferenceLabelTest, HighlightColourAndStableWidth)
{
    auto label = make(QStringLiteral("01HX"));
    const int width = label->sizeHint().width();
    EXPECT_EQ(label->textColor(), Tokens::color(ColorToken::contentTertiary));
    test::hoverEnter(label.get());
    EXPECT_TRUE(label->isHighlighted());
    EXPECT_EQ(label->textColor(), Tokens::color(ColorToken::contentPrimary));
    EXPECT_EQ(label->sizeHint().width(), width);  // the icon keeps its space when invisible
    test::hoverLeave(label.get());
    EXPECT_EQ(label->textColor(), Tokens::color(ColorToken::contentTertiary));
}

TEST_F(ReferenceLabelTest, CursorChangesStayBalanced)
{
    {
        auto label = make(QStringLiteral("01HX"));
        test::hoverEnter(label.get());
        // A repeated enter without a leave between them must not push the cursor again, or the
        // single leave below would leave one push behind.
        test::hoverEnter(label.get());
        EXPECT_EQ(cursor.pushes, 1);
        test::hoverLeave(label.get());
        EXPECT_EQ(cursor.pops, 1);
        label->hide();  // not hovered: nothing more
        EXPECT_EQ(cursor.pops, 1);
    }
    {
        auto label = make(QStringLiteral("01HX"));
        test::hoverEnter(label.get());
        label->hide();  // goes away while hovered: exactly one pop
        EXPECT_EQ(cursor.depth(), 0);
    }
    {
        auto label = make(QStringLiteral("01HX"));
        test::hoverEnter(label.get());
    }  // destroyed while hovered
    // Each of the three blocks adds one push and one pop, whichever way its hover ended: by
    // leaving, hiding or destruction.
    EXPECT_EQ(cursor.pushes, 3);
    EXPECT_EQ(cursor.pops, 3);
}

TEST_F(ReferenceLabelTest, TooltipFollowsTheCopiedStateAfterItsShortDelay)
{
    auto *host = TooltipHost::install(&root, timers);
    auto label = make(QStringLiteral("01HX"));
    test::hoverEnter(label.get());
    timers->advance(150ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("Copy reference"));
    // No time is advanced after the click, so the tooltip already on show has to change its text
    // in place.
    test::click(label.get());
    EXPECT_EQ(host->currentText(), QStringLiteral("Copied!"));
}

TEST_F(ReferenceLabelTest, NativeLookUsesTheSurfacePalette)
{
    // The look is set on the parent before the label exists, and the label is expected to take it
    // from there.
    Looks::setSurfaceLook(&root, Look::native);
    auto label = make(QStringLiteral("01HX"));
    EXPECT_TRUE(label->isNative());
    EXPECT_EQ(label->textColor(), Tokens::native(NativeColor::secondaryLabel, label->palette()));
    test::hoverEnter(label.get());
    EXPECT_EQ(label->textColor(), Tokens::native(NativeColor::label, label->palette()));
}

} // namespace
} // namespace quellix
