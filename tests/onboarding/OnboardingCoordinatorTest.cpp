// The wizard: its steps and footer, the hero animation, and every way of ending it, each of
// which ends it exactly once.

#include "account/AuthManager.h"
#include "design/DesignTestSupport.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingStepIndicator.h"
#include "integrations-ui/CopyableBlock.h"
#include "integrations-ui/IntegrationsStepView.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationsTestSupport.h"
#include "onboarding/AnimationView.h"
#include "onboarding/AuthenticateStepView.h"
#include "onboarding/CompletionStepView.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/WelcomeStepView.h"
#include "support/AwaitTask.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

class OnboardingCoordinatorTest : public test::IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        // Set before the wizard exists, so that no poll can find a finished setup until a test
        // changes the answer.
        setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
        makeWizard();
    }
    // Also called in the middle of a test to replace the wizard; the new one is built before the
    // assignment deletes the old one.
    void makeWizard()
    {
        OnboardingCoordinator::Options options;
        options.timers = timers;
        // The clock follows the same timer source, so elapsed time and fired timers agree after
        // each advance.
        options.clock = test::clockOf(timers);
        options.integrations.actions = agents();
        options.integrations.clock = test::clockOf(timers);
        options.integrations.rolloutGate = [] { return false; };
        options.completion.installedTerminals = [] { return QList<TerminalApp>{}; };
        options.completion.rolloutGate = [] { return false; };
        wizard = std::make_unique<OnboardingCoordinator>(
            &manager, [this] { ++authenticated; }, [this](UIMode mode) { completions.append(mode); }, options);
        wizard->show();
    }
    void TearDown() override
    {
        // The wizard goes first, so it can start no further tool runs while the running ones are
        // settled.
        wizard.reset();
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    AgentActions agents()
    {
        AgentActions a;
        // A local copy of the shared pointer, so the actions keep the timer source alive
        // themselves and do not capture the fixture.
        auto timers = this->timers;
        auto runs = std::make_shared<int>(0);
        auto install = [timers, runs] { return test::outcomeAfter(timers, 50ms, InstallOutcome::installed, runs); };
        a.installClaudeCode = install;
        a.installCodex = install;
        a.installCursor = install;
        return a;
    }
    template <typename T>
    T *step() const
    {
        // Null when the current page is of another type, so a test has to reach the step before
        // using the result.
        return qobject_cast<T *>(wizard->stepView());
    }
    // Longer than the 350 ms after which the hero test finds the fade complete.
    void finishTransitions() { timers->advance(400ms); }
    // What the sign-in manager reports when a flow succeeds: the signed-in flag changes only on
    // the first sign-in; every completed flow reports its completion.
    void completeSignIn(bool firstTime)
    {
        // The flag's signal comes before the completion. Only the signals are emitted; nothing
        // here signs the manager in.
        if (firstTime)
            emit manager.isAuthenticatedChanged(true);
        emit manager.signInCompleted();
    }
    // Welcome -> sign-in -> agents.
    void reachAgents()
    {
        step<WelcomeStepView>()->startButton()->click();
        completeSignIn(true);
        finishTransitions();
        // A failed assertion in a helper returns from the helper only, and the calling test goes
        // on.
        ASSERT_EQ(wizard->currentStep(), OnboardingStep::integrations);
    }
    void installAgent(IntegrationChoice agent)
    {
        step<IntegrationsStepView>()->card(agent)->runAction();
        // The install finishes after 50 ms of timer time; the rest lets the wizard move on to the
        // completion step.
        timers->advance(400ms);
        ASSERT_EQ(wizard->currentStep(), OnboardingStep::completion);
    }
    // One poll tick of the completion step, with the tool's answer.
    void pollTick()
    {
        // Counted before the advance, because the call is recorded some real time after the timer
        // fires. The wait's result is not used: if the wizard makes no call, as after a skip, the
        // wait runs out and the test goes on.
        const qsizetype before = m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size();
        timers->advance(2s);
        test::waitUntil([&] { return m_scenario.calls(QStringLiteral("mcp-onboarded-json")).size() > before; });
    }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    // Declared before `wizard`, which holds a pointer to it, and so destroyed after it.
    AuthManager manager;
    std::unique_ptr<OnboardingCoordinator> wizard;
    int authenticated = 0;
    QList<UIMode> completions;
};

TEST_F(OnboardingCoordinatorTest, ItStartsWelcomingWithTheHeroAndTellsAnalyticsOnce)
{
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::welcome);
    EXPECT_EQ(wizard->size(), QSize(640, 640));
    EXPECT_TRUE(wizard->heroAnimation()->isVisible());
    EXPECT_TRUE(wizard->heroAnimation()->isPlaying());
    // Showing the wizard a second time must not record the start again.
    wizard->hide();
    wizard->show();
    EXPECT_EQ(recorders().events(QStringLiteral("onboarding.wizard_started")).size(), 1);
}

TEST_F(OnboardingCoordinatorTest, TheHeroFadesOutOnLeavingTheWelcomeAndBackIn)
{
    step<WelcomeStepView>()->startButton()->click();
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::authenticate);
    // Part of the way through the fade, so the opacity must lie strictly between its two ends.
    timers->advance(150ms);
    EXPECT_GT(wizard->heroOpacity(), 0.0);
    EXPECT_LT(wizard->heroOpacity(), 1.0);
    // 350 ms in all since the click, by which time the fade must have reached exactly 0.
    timers->advance(200ms);
    EXPECT_EQ(wizard->heroOpacity(), 0.0);
    // Hidden, it stops playing.
    EXPECT_FALSE(wizard->heroAnimation()->isVisible());
    EXPECT_FALSE(wizard->heroAnimation()->isPlaying());

    wizard->goToStep(0);
    timers->advance(350ms);
    EXPECT_EQ(wizard->heroOpacity(), 1.0);
    EXPECT_TRUE(wizard->heroAnimation()->isPlaying());
}

TEST_F(OnboardingCoordinatorTest, TheFooterShowsSkipAndBackOnlyWhereTheyApply)
{
    struct Expect {
        OnboardingStep step;
        bool skip;
    };
    EXPECT_FALSE(wizard->skipButton()->isVisible());
    EXPECT_FALSE(wizard->backButton()->isVisible());
    step<WelcomeStepView>()->startButton()->click();
    EXPECT_FALSE(wizard->skipButton()->isVisible());
    // The skip button appears with the agents step, which the completed sign-in opens at once; no
    // transition has to finish first.
    completeSignIn(true);
    EXPECT_TRUE(wizard->skipButton()->isVisible());
    EXPECT_FALSE(wizard->backButton()->isVisible());
    step<IntegrationsStepView>()->somethingElseButton()->click();
    EXPECT_TRUE(wizard->backButton()->isVisible());
    // Back leaves the manual setup for the cards within the same step, so the step's own flag is
    // checked as well.
    wizard->backButton()->click();
    EXPECT_FALSE(wizard->backButton()->isVisible());
    EXPECT_FALSE(step<IntegrationsStepView>()->showManualSetup());
}

TEST_F(OnboardingCoordinatorTest, OnlyEarlierDotsGoBackAndTheAgentsStepReturnsToItsCards)
{
    reachAgents();
    OnboardingStepIndicator *dots = wizard->stepIndicator();
    EXPECT_EQ(dots->dotColor(2), Tokens::color(ColorToken::alarmalade, ColorScheme::light));
    // Dot 3 is a later step and dot 2 the current one (counted from 0), so neither click may move
    // the wizard.
    test::click(dots, QRectF(dots->dotRect(3)).center());
    test::click(dots, QRectF(dots->dotRect(2)).center());
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::integrations);

    step<IntegrationsStepView>()->somethingElseButton()->click();
    ASSERT_TRUE(wizard->showManualSetup());
    // Leaves while the manual setup is open. Coming back must show the cards, so the wizard has to
    // clear that state on the way.
    test::click(dots, QRectF(dots->dotRect(1)).center());
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::authenticate);
    EXPECT_FALSE(wizard->showManualSetup());
    completeSignIn(false);
    ASSERT_EQ(wizard->currentStep(), OnboardingStep::integrations);
    EXPECT_FALSE(step<IntegrationsStepView>()->showManualSetup());
    EXPECT_TRUE(step<IntegrationsStepView>()->cardsPage()->isVisible());
}

TEST_F(OnboardingCoordinatorTest, SigningInAgainOnARevisitedSignInStepMovesOnAgain)
{
    reachAgents();
    EXPECT_EQ(authenticated, 1);
    wizard->goToStep(1);
    ASSERT_EQ(wizard->currentStep(), OnboardingStep::authenticate);
    // Already signed in: showing the page moves nothing; the next completed sign-in does, though
    // the signed-in flag does not change this time.
    finishTransitions();
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::authenticate);
    completeSignIn(false);
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::integrations);
    EXPECT_EQ(authenticated, 2);  // the host ignores the repeat
}

TEST_F(OnboardingCoordinatorTest, SkippingTheAgentsEndsOnceWithItsEvent)
{
    reachAgents();
    // Skips by the button and then by a direct call. The completion is reported once, but the
    // event is recorded on both, hence the count of 2 below.
    wizard->skipButton()->click();
    wizard->skipIntegrations();
    EXPECT_EQ(completions, QList<UIMode>{UIMode::notch});
    EXPECT_EQ(wizard->integrationChoice(), IntegrationChoice::skipped);
    EXPECT_EQ(recorders().events(QStringLiteral("integration.skipped")).size(), 2);
    // Skipping ends the wizard where it stands instead of showing the completion step.
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::integrations);
}

TEST_F(OnboardingCoordinatorTest, TheManualSetupShowsItsThirdStepWholeOrScrollsToItOnceContinueShows)
{
    reachAgents();
    step<IntegrationsStepView>()->somethingElseButton()->click();
    finishTransitions();
    ManualMCPSetupView *manual = step<IntegrationsStepView>()->manualSetupView();
    ASSERT_NE(manual, nullptr);
    // Five poll intervals of 2 s bring up the Continue button, without waiting for the tool's
    // answers; the next 400 ms let its transition finish.
    for (int i = 0; i < 5; ++i)
        timers->advance(2s);
    timers->advance(400ms);
    // Qt lays widgets out through posted events, so positions are measured only after these have
    // been handled.
    QCoreApplication::processEvents();
    ASSERT_NE(manual->finishingButton(), nullptr);
    QCoreApplication::processEvents();
    wizard->grab().save(QStringLiteral(QUELLIX_SCREENSHOT_DIR) + QStringLiteral("/wizard-manual-setup-continue.png"));

    // The page stays inside the step's area; its header keeps room above it.
    const QRect page(manual->mapTo(wizard.get(), QPoint(0, 0)), manual->size());
    // The step view's size placed at the wizard's origin; the positions below are mapped to the
    // wizard to match it.
    const QRect area(QPoint(0, 0), wizard->stepView()->size());
    EXPECT_TRUE(area.contains(page)) << "page " << page.top() << ".." << page.bottom();
    QWidget *icon = manual->findChild<QWidget *>(QStringLiteral("onboardingHeaderIcon"));
    if (icon)
        EXPECT_GE(icon->mapTo(wizard.get(), QPoint(0, 0)).y(), 16);
    // The third step's copy block is on screen, or the steps scroll so far that it can be.
    QScrollArea *steps = manual->stepsArea();
    QWidget *block = manual->commandBlock();
    // Measured in the scrolled content, so the result does not depend on the current scroll
    // position.
    const int blockBottom = block->mapTo(steps->widget(), QPoint(0, block->height())).y();
    // The lowest content row that scrolling can show: with a viewport of 300 and a scroll maximum
    // of 120, anything down to 420 can be reached.
    const int reachable = steps->viewport()->height() + steps->verticalScrollBar()->maximum();
    EXPECT_LE(blockBottom, reachable) << "the last block lies beyond the scroll range";
    const QRect shownSteps(steps->mapTo(wizard.get(), QPoint(0, 0)), steps->size());
    EXPECT_LE(shownSteps.bottom(), area.bottom()) << "the steps' own frame runs past the page";
    // Uses the size of the button's face, which is what has to fit, rather than the widget's own
    // size.
    const QRect button(manual->finishingButton()->mapTo(wizard.get(), QPoint(0, 0)),
                       QSize(OnboardingButton::faceSize));
    EXPECT_TRUE(area.contains(button));
    EXPECT_GE(button.top(), shownSteps.bottom());
}

TEST_F(OnboardingCoordinatorTest, TheManualSetupsContinueEndsTheWizardWithoutTheCompletionStep)
{
    reachAgents();
    step<IntegrationsStepView>()->somethingElseButton()->click();
    ManualMCPSetupView *manual = step<IntegrationsStepView>()->manualSetupView();
    ASSERT_NE(manual, nullptr);
    for (int i = 0; i < 5; ++i)
        pollTick();
    ASSERT_NE(manual->finishingButton(), nullptr);
    manual->finishingButton()->click();
    // The second click must not report another completion.
    manual->finishingButton()->click();
    EXPECT_EQ(completions, QList<UIMode>{UIMode::notch});
    EXPECT_EQ(wizard->currentStep(), OnboardingStep::integrations);
}

TEST_F(OnboardingCoordinatorTest, EachAgentReachesTheCompletionStepAndADetectionEndsItOnce)
{
    for (IntegrationChoice agent : {IntegrationChoice::claudeCode, IntegrationChoice::codex, IntegrationChoice::cursor}) {
        // Each agent gets its own wizard, so the list has to start empty for the check of exactly
        // one entry.
        completions.clear();
        reachAgents();
        installAgent(agent);
        auto *completion = step<CompletionStepView>();
        ASSERT_NE(completion, nullptr);
        EXPECT_EQ(completion->integrationChoice(), agent);
        // Changed after the install, so the next poll is the first to see the finished setup.
        setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("onboarded")}});
        pollTick();
        ASSERT_TRUE(test::waitUntil([&] { return !completions.isEmpty(); }));
        // Two more ticks and 300 ms of real time give a repeated or late detection the chance to
        // end the wizard twice.
        pollTick();
        pollTick();
        test::waitUntil([] { return false; }, 300ms);
        EXPECT_EQ(completions, QList<UIMode>{UIMode::notch}) << IntegrationChoices::analyticsName(agent).toStdString();
        // The host closes the window; a new run gets a new wizard.
        setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
        makeWizard();
    }
}

TEST_F(OnboardingCoordinatorTest, SkipOnTheCompletionStepDoesNotLetALaterDetectionEndItAgain)
{
    reachAgents();
    installAgent(IntegrationChoice::claudeCode);
    // The tool would already report a finished setup, so a poll that went on after the skip would
    // add a second completion.
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("onboarded")}});
    wizard->skipButton()->click();
    pollTick();
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(completions, QList<UIMode>{UIMode::notch});
}

TEST_F(OnboardingCoordinatorTest, TheFallbackAtTheFifthTickEndsItOnceByHand)
{
    reachAgents();
    installAgent(IntegrationChoice::codex);
    auto *completion = step<CompletionStepView>();
    // Four ticks, or 8 s, leave the button absent; the fifth, at 10 s, brings it. The tool still
    // answers not_onboarded, so no detection ends the wizard first.
    for (int i = 0; i < 4; ++i)
        pollTick();
    EXPECT_EQ(completion->actionButton(), nullptr);
    pollTick();
    ASSERT_NE(completion->actionButton(), nullptr);
    EXPECT_EQ(completion->actionButton()->text(), QStringLiteral("Continue"));
    completion->actionButton()->click();
    // A second click on the same button, to show that ending by hand is also reported once.
    completion->actionButton()->click();
    EXPECT_EQ(completions, QList<UIMode>{UIMode::notch});
}

} // namespace
} // namespace quellix
