// The agent card: which button it shows for which state, the spinner's 0.4 s floor, the
// failure wordings, uninstalling, and the cursor it leaves behind.

#include "design/DesignTestSupport.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "integrations-ui/IntegrationOptionCard.h"
#include "integrations-ui/UiTestSupport.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;
using Phase = IntegrationOptionCard::Phase;
using Style = IntegrationOptionCard::ActionStyle;

// Checks the agent card's static rules without a widget, then drives real cards whose install and
// removal finish on a timer source that the tests advance by hand. The fixture builds the card and
// shares counters with its actions, so a test can set what the next run reports and count the
// runs. A run enters the working phase, gets its answer after 100 ms (install) or 50 ms (removal),
// and holds the spinner until 400 ms. The new look then eases in over 150 ms, so colour checks
// need that extra time while phase and text checks do not.
TEST(IntegrationOptionCardRules, ButtonStyleAndLabelFollowPhaseAndOwnerState)
{
    struct Case {
        const char *name;
        Phase phase;
        bool showUninstall;
        bool installed;
        Style style;
        const char *label;
    };
    // The order of precedence shows in the last three rows. A failed phase alone gives the error
    // style, but with showUninstall set the destructive style wins. A working phase beats both
    // flags: it carries the style it started with, so ghost stays ghost although the flags alone
    // would give destructive.
    const Case cases[] = {
        {"fresh", Phase::idle(), false, false, Style::primary, "Install"},
        {"installed, no removal", Phase::idle(), false, true, Style::ghost, "Reinstall"},
        {"installed, removable", Phase::idle(), true, true, Style::destructive, "Uninstall"},
        {"failed", Phase::failed(), false, false, Style::error, "Try again"},
        {"too old", Phase::cliTooOld(), false, false, Style::error, "Try again"},
        {"failed but removable", Phase::failed(), true, true, Style::destructive, "Uninstall"},
        {"working keeps its start style", Phase::working(Style::ghost), true, true, Style::ghost, "Reinstall"},
    };
    for (const Case &c : cases) {
        const Style style = IntegrationOptionCard::actionStyleFor(c.phase, c.showUninstall, c.installed);
        EXPECT_EQ(style, c.style) << c.name;
        EXPECT_EQ(IntegrationOptionCard::labelFor(style), QString::fromLatin1(c.label)) << c.name;
    }
}

class IntegrationOptionCardTest : public ::testing::Test {
protected:
    // The install reads the fixture's outcome through a reference when it starts, so a test can
    // change the member between runs of the same card. For the same reason a second call here also
    // changes what an earlier card's next install reports.
    std::unique_ptr<IntegrationOptionCard> card(bool installed, InstallOutcome outcome, bool removable = false)
    {
        // Local copies of the shared pointers let the lambdas own what they use. An action still
        // waiting on its timer then keeps the timer source and counters alive without the card.
        auto timers = this->timers;
        auto installs = this->installs;
        auto removals = this->removals;
        auto removes = this->removes;
        // Stays empty for a card that cannot remove its agent; an installed card then offers
        // "Reinstall" instead of "Uninstall".
        IntegrationOptionCard::UninstallAction uninstall;
        // The flag is read when a removal starts and passed on by value, so changing it affects
        // the next removal and not one already running.
        if (removable)
            uninstall = [timers, removals, removes] { return test::doneAfter(timers, 50ms, removals, *removes); };
        // The card gets its timers and its clock from the same manual source, so the 0.4 s floor
        // and the timers that end it agree on the time.
        auto made = std::make_unique<IntegrationOptionCard>(
            QStringLiteral("Codex"), QStringLiteral("Installs the MCP and Quellix plugin"), QStringLiteral("codex"),
            installed, [timers, installs, &outcome = this->outcome] {
                return test::outcomeAfter(timers, 100ms, outcome, installs);
            },
            uninstall, IntegrationOptionCard::Options{timers, test::clockOf(timers)});
        // The parameter hides the member, so this-> is needed. Setting it after construction is
        // early enough because the install reads it when it runs.
        this->outcome = outcome;
        made->resize(made->sizeHint());
        made->show();
        return made;
    }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    std::shared_ptr<int> installs = std::make_shared<int>(0);
    std::shared_ptr<int> removals = std::make_shared<int>(0);
    std::shared_ptr<bool> removes = std::make_shared<bool>(true); // what the removal reports
    InstallOutcome outcome = InstallOutcome::installed;
};

TEST_F(IntegrationOptionCardTest, TheSpinnerStaysAtLeastFourTenthsOfASecondAndExtraClicksDoNothing)
{
    auto c = card(false, InstallOutcome::installed);
    c->actionButton()->click();
    EXPECT_TRUE(c->isWorking());
    EXPECT_EQ(c->accessibilityLabel(), QStringLiteral("Installing Codex"));
    EXPECT_FALSE(c->actionButton()->isEnabled());
    // Calling runAction directly goes past the disabled button, which would swallow a click, and
    // so tests the card's own guard.
    c->runAction();  // a second press while the spinner shows
    EXPECT_EQ(*installs, 1);

    timers->advance(100ms);  // the install reports; its owner marks the agent installed
    c->setInstalled(true);
    EXPECT_TRUE(c->isWorking());
    // 100 + 299 = 399 ms since the click, one millisecond short of the floor; the next step
    // reaches 400 exactly.
    timers->advance(299ms);
    EXPECT_TRUE(c->isWorking());
    timers->advance(1ms);
    EXPECT_FALSE(c->isWorking());
    EXPECT_EQ(c->actionStyle(), Style::ghost);
    EXPECT_EQ(c->actionLabel(), QStringLiteral("Reinstall"));
    EXPECT_EQ(*installs, 1);
}

TEST_F(IntegrationOptionCardTest, APhaseChangeEasesInOverAHundredAndFiftyMilliseconds)
{
    auto c = card(false, InstallOutcome::installed);
    c->runAction();
    timers->advance(100ms);
    c->setInstalled(true);
    const QColor dark = Tokens::color(ColorToken::surfaceInvert, ColorScheme::light);
    timers->advance(300ms);  // the floor ends: dark "Install" look -> clear "Reinstall" look
    ASSERT_FALSE(c->isWorking());
    // Progress counts from the end of the floor, not from the click, so it has barely begun here.
    EXPECT_LT(c->phaseProgress(), 0.2);
    timers->advance(59ms);  // about half way
    const IntegrationOptionCard::Look half = c->drawnLook(false);
    // The bounds are wide on purpose: 59 of 150 ms is about 0.39 on a straight line, and an easing
    // curve may move that.
    EXPECT_GT(c->phaseProgress(), 0.25);
    EXPECT_LT(c->phaseProgress(), 0.75);
    EXPECT_GT(half.background.alphaF(), 0.1);
    EXPECT_LT(half.background.alphaF(), dark.alphaF() - 0.1);
    // The label changes at once with the phase; the background alone is still between the two
    // looks.
    EXPECT_EQ(half.label, QStringLiteral("Reinstall"));
    timers->advance(100ms);
    EXPECT_DOUBLE_EQ(c->phaseProgress(), 1.0);
    EXPECT_EQ(c->drawnLook(false).background.alpha(), 0);
    EXPECT_EQ(c->subtitleLabel()->color(), Tokens::color(ColorToken::contentSecondary, ColorScheme::light));
    // At rest nothing is scheduled: no frame is drawn after the motion.
    EXPECT_EQ(timers->pendingCount(), 0);

    // A failure eases its red subtitle in from the grey one.
    auto failing = card(false, InstallOutcome::failed);
    failing->runAction();
    timers->advance(400ms);
    timers->advance(75ms);
    const QColor grey = Tokens::color(ColorToken::contentSecondary, ColorScheme::light);
    const QColor red = Tokens::color(ColorToken::contentDestroy, ColorScheme::light);
    const QColor between = failing->subtitleLabel()->color();
    EXPECT_NE(between, grey);
    EXPECT_NE(between, red);
    // 75 + 100 = 175 ms, past the end of the 150 ms ease.
    timers->advance(100ms);
    EXPECT_EQ(failing->subtitleLabel()->color(), red);
    // The first card is still alive on the same timer source, so zero covers both cards.
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(IntegrationOptionCardTest, FailuresShowTheirWordingAndARetryClearsIt)
{
    struct Case {
        InstallOutcome outcome;
        const char *subtitle;
        const char *accessibility;
    };
    const Case cases[] = {
        {InstallOutcome::failed, "Installation failed", "Codex installation failed. Try again"},
        {InstallOutcome::cliTooOld, "Your Codex version is out of date. Please update it and try again",
         "Your Codex version is out of date. Please update it and try again"},
    };
    for (const Case &k : cases) {
        auto c = card(false, k.outcome);
        c->runAction();
        timers->advance(400ms);
        timers->advance(150ms);  // the phase's look eases in
        EXPECT_TRUE(c->showsError()) << installOutcomeName(k.outcome).toStdString();
        EXPECT_EQ(c->subtitle(), QString::fromUtf8(k.subtitle));
        EXPECT_EQ(c->subtitleLabel()->text(), QString::fromUtf8(k.subtitle));
        EXPECT_EQ(c->subtitleLabel()->color(), Tokens::color(ColorToken::contentDestroy, ColorScheme::light));
        EXPECT_EQ(c->accessibilityLabel(), QString::fromUtf8(k.accessibility));
        EXPECT_EQ(c->actionLabel(), QStringLiteral("Try again"));
        EXPECT_TRUE(c->usesDarkFill());

        // The same card's next install reads this new value, so the retry succeeds.
        outcome = InstallOutcome::installed;
        c->runAction();
        timers->advance(400ms);
        // No time for the ease is needed, since the error state and the wording change with the
        // phase.
        EXPECT_FALSE(c->showsError());
        EXPECT_EQ(c->subtitleLabel()->text(), QStringLiteral("Installs the MCP and Quellix plugin"));
    }
}

TEST_F(IntegrationOptionCardTest, CancelledAndUnavailableReturnToTheNormalLookSilently)
{
    // Neither outcome is a failure to the user, so the card goes back to idle with its usual
    // subtitle, and to "Install" because nobody marked the agent installed.
    for (InstallOutcome quiet : {InstallOutcome::cancelled, InstallOutcome::unavailable}) {
        auto c = card(false, quiet);
        c->runAction();
        timers->advance(400ms);
        EXPECT_EQ(c->phase(), Phase::idle());
        EXPECT_EQ(c->subtitle(), QStringLiteral("Installs the MCP and Quellix plugin"));
        EXPECT_EQ(c->actionLabel(), QStringLiteral("Install"));
    }
}

TEST_F(IntegrationOptionCardTest, AnInstalledRemovableCardUninstallsOnAClearButton)
{
    // The install is set to fail, so starting it in place of the removal would leave the failed
    // phase instead of idle.
    auto c = card(true, InstallOutcome::failed, true);
    EXPECT_EQ(c->actionLabel(), QStringLiteral("Uninstall"));
    EXPECT_FALSE(c->usesDarkFill());
    EXPECT_EQ(c->actionBorder(false), Tokens::color(ColorToken::strokeDestroySecondary, ColorScheme::light));
    c->runAction();
    EXPECT_EQ(c->accessibilityLabel(), QStringLiteral("Uninstalling Codex"));
    EXPECT_EQ(c->actionBackground(false), QColor(Qt::transparent));
    timers->advance(400ms);
    EXPECT_EQ(*removals, 1);
    EXPECT_EQ(*installs, 0);
    EXPECT_EQ(c->phase(), Phase::idle());

    // A failed reinstall on a removable card still offers "Uninstall".
    c->setInstalled(false);
    // With the agent no longer marked installed, the same call now runs the install, which fails.
    c->runAction();
    timers->advance(400ms);
    // Marking the agent installed does not clear the failure: the error stays under the title
    // while the button goes by the removal rule.
    c->setInstalled(true);
    EXPECT_TRUE(c->showsError());
    EXPECT_EQ(c->actionLabel(), QStringLiteral("Uninstall"));
}

// A removal that left a file alone (read-only, another user's) says so under the title, and
// the button still offers the removal while the owner counts the agent as installed.
TEST_F(IntegrationOptionCardTest, AFailedUninstallSaysSoAndOffersItAgain)
{
    *removes = false;
    auto c = card(true, InstallOutcome::installed, true);
    c->runAction();
    timers->advance(400ms);
    EXPECT_EQ(*removals, 1);
    EXPECT_EQ(c->phase(), Phase::removalFailed());
    EXPECT_TRUE(c->showsError());
    EXPECT_EQ(c->subtitle(), QStringLiteral("Uninstall failed. Check the Quellix Desktop log for details"));
    EXPECT_EQ(c->subtitleLabel()->text(), c->subtitle());
    EXPECT_EQ(c->actionLabel(), QStringLiteral("Uninstall"));
    EXPECT_EQ(c->accessibilityLabel(), QStringLiteral("Codex uninstall failed. Uninstall Codex"));
    // Once the owner no longer counts the agent as installed, a failed removal leads to the plain
    // install button, unlike a failed install, which gives "Try again".
    EXPECT_EQ(IntegrationOptionCard::actionStyleFor(Phase::removalFailed(), false, false), Style::primary);

    // Once the file can be changed, the next click removes it and the message goes.
    *removes = true;
    c->runAction();
    timers->advance(400ms);
    EXPECT_EQ(*removals, 2);
    EXPECT_EQ(c->phase(), Phase::idle());
    EXPECT_FALSE(c->showsError());
}

TEST_F(IntegrationOptionCardTest, OnlyTheFirstAgentsIconKeepsItsOwnColours)
{
    EXPECT_TRUE(IntegrationOptionCard::usesOwnColours(QStringLiteral("claude-code")));
    EXPECT_FALSE(IntegrationOptionCard::usesOwnColours(QStringLiteral("codex")));
    EXPECT_FALSE(IntegrationOptionCard::usesOwnColours(QStringLiteral("cursor")));
}

TEST_F(IntegrationOptionCardTest, ACardRemovedUnderThePointerLeavesNoHandCursor)
{
    // Stands before the hover so that it counts the push the hover makes.
    test::CountingCursorStack cursor;
    auto c = card(false, InstallOutcome::installed);
    test::hoverEnter(c->actionButton());
    EXPECT_EQ(cursor.depth(), 1);
    // No leave event is sent, so the card has to give the cursor back by itself when hidden.
    c->hide();
    EXPECT_EQ(cursor.depth(), 0);
    c.reset();
    // Equal counts rule out both a cursor left behind and a second pop when the card is destroyed
    // after hiding.
    EXPECT_EQ(cursor.pops, cursor.pushes);
}

TEST_F(IntegrationOptionCardTest, ACardDestroyedWhileWorkingIsLeftAloneWhenTheActionEnds)
{
    auto c = card(false, InstallOutcome::installed);
    c->runAction();
    c.reset();
    // One second passes both the 100 ms answer and the 400 ms floor, so whatever still waits
    // resumes after the card is gone and must not touch it.
    timers->advance(1s);  // the install and the floor end without a card to report to
    EXPECT_EQ(*installs, 1);
}

} // namespace
} // namespace quellix
