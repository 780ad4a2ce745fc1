// The agent list in its two hosts' configurations, and the "Manage integrations" window: one
// window, its dismissal action once however it closes, and the detection state around it.

#include "design/DesignTestSupport.h"
#include "design/OnboardingButton.h"
#include "design/WindowFrame.h"
#include "integrations-ui/IntegrationSetupWindow.h"
#include "integrations-ui/IntegrationsStepView.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationState.h"
#include "integrations/IntegrationsTestSupport.h"
#include "support/AwaitTask.h"
#include "support/RefreshAndWait.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Stands in for the real installers. Each action returns a task that finishes on the manual clock
// with a scripted result and is given a counter for its runs. The lambdas made by actions()
// capture this object's address, so it must stay in place and outlive the views that hold them.
struct FakeAgents {
    std::shared_ptr<test::ManualTimerSource> timers;
    InstallOutcome outcome = InstallOutcome::installed;
    std::shared_ptr<int> installs = std::make_shared<int>(0);
    std::shared_ptr<int> removals = std::make_shared<int>(0);
    std::shared_ptr<int> cursorRemovals = std::make_shared<int>(0);
    bool removes = true; // what the removals report

    AgentActions actions()
    {
        AgentActions a;
        // outcome is read when a card runs the action, not when the view is built, so a test can
        // change it between runs on the same view.
        auto install = [this] { return test::outcomeAfter(timers, 100ms, outcome, installs); };
        a.installClaudeCode = install;
        a.installCodex = install;
        a.installCursor = install;
        auto remove = [this] { return test::doneAfter(timers, 100ms, removals, removes); };
        a.uninstallClaudeCode = remove;
        a.uninstallCodex = remove;
        // This removal has no delay and its own counter, which lets a test see the flag clear
        // while the card's spinner is still running. It still takes an advance of 0 ms to
        // complete.
        a.uninstallCursor = [this] { return test::doneAfter(timers, 0ms, cursorRemovals, removes); };
        return a;
    }
};

// The stand-in tool answers the manual setup's poll, in a home folder of the test's own.
class AgentListTest : public test::IntegrationsTest {
protected:
    // Tool runs started by the manual setup have to end before the base class takes down the
    // surroundings they run in.
    void TearDown() override
    {
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    // Builds and shows a list wired to the fakes. The gate is passed as a lambda, so flipping the
    // member reaches a view that already exists. The callbacks point into the fixture, so the view
    // must not outlive it; the returned unique_ptr sees to that. The width of 640 is what the
    // slide tests measure against.
    std::unique_ptr<IntegrationsStepView> list(IntegrationsStepConfig config)
    {
        IntegrationsStepView::Options options;
        options.actions = agents.actions();
        options.timers = timers;
        options.clock = test::clockOf(timers);
        options.rolloutGate = [this] { return gate; };
        auto v = std::make_unique<IntegrationsStepView>(
            config, [this](IntegrationChoice choice) { reported.append(choice); }, [] {}, options);
        v->resize(640, 640);
        v->show();
        return v;
    }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    // Copies the pointer declared just above. Members are initialised in declaration order, so
    // timers has to stay first.
    FakeAgents agents{timers};
    bool gate = true;
    QList<IntegrationChoice> reported;
};

TEST_F(AgentListTest, AnInstallReportsItsAgentOnceAfterTheFlagIsSetAndAFailureReportsNothing)
{
    auto v = list(IntegrationsStepConfig::onboarding());
    agents.outcome = InstallOutcome::failed;
    v->card(IntegrationChoice::codex)->runAction();
    // The fake task takes 100 ms, and a successful install's report is looked for by 400 ms.
    // Waiting the same time here makes an empty list meaningful.
    timers->advance(400ms);
    for (InstallOutcome quiet : {InstallOutcome::cancelled, InstallOutcome::unavailable, InstallOutcome::cliTooOld}) {
        agents.outcome = quiet;
        v->card(IntegrationChoice::cursor)->runAction();
        timers->advance(400ms);
    }
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_FALSE(v->isInstalled(IntegrationChoice::cursor));

    agents.outcome = InstallOutcome::installed;
    bool flagSetFirst = false;
    auto *claude = v->card(IntegrationChoice::claudeCode);
    claude->runAction();
    // The install completes at this moment, so the view's flag and the card have to be set
    // already, before the further 300 ms after which the report is checked.
    timers->advance(100ms);
    flagSetFirst = v->isInstalled(IntegrationChoice::claudeCode) && claude->isInstalled();
    timers->advance(300ms);
    EXPECT_TRUE(flagSetFirst);
    // Comparing the whole list catches a repeated report as well as a late one from the failed
    // attempts.
    EXPECT_EQ(reported, QList<IntegrationChoice>{IntegrationChoice::claudeCode});
}

TEST_F(AgentListTest, TheDescriptionsFollowTheRolloutGateWithinTwoSeconds)
{
    gate = false;
    auto v = list(IntegrationsStepConfig::onboarding());
    for (IntegrationChoice agent : {IntegrationChoice::claudeCode, IntegrationChoice::codex, IntegrationChoice::cursor})
        EXPECT_EQ(v->card(agent)->subtitle(), IntegrationsStepView::mcpOnly());
    gate = true;
    // Setting the bool sends no signal, so the view can notice it only by reading the gate again
    // on its timer.
    timers->advance(2s);
    EXPECT_EQ(v->card(IntegrationChoice::claudeCode)->subtitle(), QStringLiteral("Installs the MCP and Quellix plugin"));
    EXPECT_EQ(v->card(IntegrationChoice::codex)->subtitle(), QStringLiteral("Installs the MCP and Quellix plugin"));
    EXPECT_EQ(v->card(IntegrationChoice::cursor)->subtitle(),
              QStringLiteral("Installs the MCP and opens the Quellix plugin page in Cursor"));
    gate = false;
    timers->advance(2s);
    EXPECT_EQ(v->card(IntegrationChoice::cursor)->subtitle(), IntegrationsStepView::mcpOnly());

    // Not read while the manual setup covers the cards.
    v->setShowManualSetup(true);
    const int pending = timers->pendingCount();
    gate = true;
    timers->advance(2s);
    EXPECT_EQ(v->card(IntegrationChoice::cursor)->subtitle(), IntegrationsStepView::mcpOnly());
    // The manual setup may keep timers of its own, so the count is held against the one taken
    // before and not against zero.
    EXPECT_LE(timers->pendingCount(), pending);
}

TEST_F(AgentListTest, UninstallingIsOnlyOfferedWhereAllowedAndClearsTheFlag)
{
    IntegrationsStepConfig onboarding = IntegrationsStepConfig::onboarding();
    onboarding.initialCursorInstalled = true;
    auto wizard = list(onboarding);
    // The same installed flag reads "Reinstall" here and "Uninstall" below; the difference is
    // allowsUninstall.
    EXPECT_EQ(wizard->card(IntegrationChoice::cursor)->actionLabel(), QStringLiteral("Reinstall"));
    wizard.reset();

    IntegrationsStepConfig settings = onboarding;
    settings.allowsUninstall = true;
    settings.initialClaudeCodeInstalled = true;
    settings.initialCodexInstalled = true;
    auto v = list(settings);
    EXPECT_EQ(v->card(IntegrationChoice::cursor)->actionLabel(), QStringLiteral("Uninstall"));
    v->card(IntegrationChoice::cursor)->runAction();
    timers->advance(0ms);
    EXPECT_EQ(*agents.cursorRemovals, 1);
    EXPECT_FALSE(v->isInstalled(IntegrationChoice::cursor));  // once it is done, before the spinner ends

    v->card(IntegrationChoice::claudeCode)->runAction();
    // Halfway through the 100 ms removal the agent still counts as installed. The flag drops with
    // the next 50 ms, when the task finishes, and not when the button is pressed.
    timers->advance(50ms);
    EXPECT_TRUE(v->isInstalled(IntegrationChoice::claudeCode));
    timers->advance(50ms);
    EXPECT_FALSE(v->isInstalled(IntegrationChoice::claudeCode));
    // The label is checked only after this extra time, since the card keeps its spinner for a
    // while after the removal is done.
    timers->advance(400ms);
    EXPECT_EQ(v->card(IntegrationChoice::claudeCode)->actionLabel(), QStringLiteral("Install"));
    EXPECT_EQ(*agents.installs, 0);

    // A removal that left a file alone keeps the agent installed, and its card says so.
    agents.removes = false;
    // The fake now reports an incomplete removal. The flag has to survive it, so that the card
    // offers "Uninstall" again and the user can retry.
    v->card(IntegrationChoice::codex)->runAction();
    timers->advance(500ms);
    EXPECT_TRUE(v->isInstalled(IntegrationChoice::codex));
    EXPECT_EQ(v->card(IntegrationChoice::codex)->phase(), IntegrationOptionCard::Phase::removalFailed());
    EXPECT_EQ(v->card(IntegrationChoice::codex)->actionLabel(), QStringLiteral("Uninstall"));
}

TEST_F(AgentListTest, SomethingElseOpensTheManualSetupEachTimeWithItsEvent)
{
    test::ScopedAnalytics analytics;
    auto v = list(IntegrationsStepConfig::onboarding());
    QList<bool> changes;
    QObject::connect(v.get(), &IntegrationsStepView::showManualSetupChanged, [&](bool show) { changes.append(show); });
    // Two rounds show that a return to the cards leaves the view ready to open the manual setup
    // again, and that the event is sent per opening, not once per view.
    for (int i = 0; i < 2; ++i) {
        v->somethingElseButton()->click();
        ASSERT_NE(v->manualSetupView(), nullptr);
        EXPECT_TRUE(v->manualSetupView()->isVisible());
        EXPECT_FALSE(v->cardsPage()->isVisible());
        v->setShowManualSetup(false);
        EXPECT_TRUE(v->cardsPage()->isVisible());
    }
    EXPECT_EQ(analytics->events().count(QStringLiteral("manual_mcp_setup.viewed")), 2);
    EXPECT_EQ(changes, (QList<bool>{true, false, true, false}));
    // Lets the event loop finish removing the closed page before the view is asked for it.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->manualSetupView(), nullptr);
}

TEST_F(AgentListTest, EachPageSlidesInFromItsEdgeWhileFadingIn)
{
    auto v = list(IntegrationsStepConfig::onboarding());
    v->somethingElseButton()->click();
    QWidget *manual = v->manualSetupView();
    ASSERT_NE(manual, nullptr);
    // The manual setup comes from the trailing edge, a page's width away, transparent.
    EXPECT_GT(IntegrationsStepView::pageSlideOffset(manual), 600);
    EXPECT_LT(IntegrationsStepView::pageOpacity(manual), 0.1);
    // About halfway through the slide. The bounds are wide on purpose: they prove that the page is
    // moving and fading without fixing the easing curve.
    timers->advance(175ms);
    EXPECT_GT(IntegrationsStepView::pageSlideOffset(manual), 100);
    EXPECT_LT(IntegrationsStepView::pageSlideOffset(manual), 540);
    EXPECT_GT(IntegrationsStepView::pageOpacity(manual), 0.2);
    EXPECT_LT(IntegrationsStepView::pageOpacity(manual), 0.8);
    // 375 ms in total, by which time the page has to be at rest.
    timers->advance(200ms);
    EXPECT_EQ(IntegrationsStepView::pageSlideOffset(manual), 0);
    EXPECT_EQ(manual->graphicsEffect(), nullptr) << "at rest the page draws without the effect";

    // The cards come back from the leading edge.
    v->setShowManualSetup(false);
    // Negative offsets lie to the left, so the cards return from the side opposite to the one the
    // manual setup came from.
    EXPECT_LT(IntegrationsStepView::pageSlideOffset(v->cardsPage()), -600);
    timers->advance(175ms);
    EXPECT_LT(IntegrationsStepView::pageSlideOffset(v->cardsPage()), -100);
    EXPECT_GT(IntegrationsStepView::pageSlideOffset(v->cardsPage()), -540);
    timers->advance(200ms);
    EXPECT_EQ(v->cardsPage()->graphicsEffect(), nullptr);
}

TEST(IntegrationsStepConfigTest, TheSettingsValueIsASnapshotOfTheDetectedState)
{
    test::ScopedTempHome home;
    // The override is process-wide; the last line of the test points it back so that later tests
    // do not look into this folder.
    quellix::testing::overrideHomeDirectory(home.path(QStringLiteral("h")));
    QDir().mkpath(home.path(QStringLiteral("h/.cursor")));
    QFile file(home.path(QStringLiteral("h/.cursor/mcp.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"mcpServers":{"quellix":{"command":"x","args":["mcp"]}}})");
    file.close();
    IntegrationState state;
    // Detection publishes its result asynchronously, so reading the state without waiting could
    // still give the values from before.
    ASSERT_TRUE(test::refreshAndWait(state));
    const IntegrationsStepConfig config = IntegrationsStepConfig::settings(state);
    EXPECT_TRUE(config.initialCursorInstalled);
    EXPECT_FALSE(config.initialClaudeCodeInstalled);
    EXPECT_FALSE(config.initialCodexInstalled);
    EXPECT_TRUE(config.allowsUninstall);
    EXPECT_EQ(config.title, QStringLiteral("Manage integrations"));
    QFile::remove(home.path(QStringLiteral("h/.cursor/mcp.json")));
    // The state follows the deleted file while the configuration keeps its old value, which shows
    // that it holds copies and no link to the state.
    ASSERT_TRUE(test::refreshAndWait(state));
    EXPECT_FALSE(state.isCursorInstalled());
    EXPECT_TRUE(config.initialCursorInstalled);
    quellix::testing::overrideHomeDirectory(home.home());
}

// The window is reached through static functions and is shared by the process, so each test hands
// it fakes through the environment and has to leave it closed. policies records the requested
// activation policies in order, which lets a test check that opening and closing each switch it
// once.
class IntegrationSetupWindowTest : public test::IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        IntegrationSetupWindow::Environment environment;
        environment.setRegularActivationPolicy = [this](bool regular) { policies.append(regular); };
        environment.listOptions.actions = agents.actions();
        environment.listOptions.timers = timers;
        environment.listOptions.clock = test::clockOf(timers);
        IntegrationSetupWindow::setEnvironment(environment);
        // Counts detections, not changes of value: the first window test expects a second signal
        // on closing although it has written nothing in between.
        QObject::connect(&state, &IntegrationState::isCursorInstalledChanged, [this] { ++refreshes; });
    }
    void TearDown() override
    {
        // Some tests end with the window open. It has to go before the environment and the fakes,
        // because its list holds callbacks into this fixture.
        if (WindowFrame *window = IntegrationSetupWindow::window())
            window->closeQuietly();
        QCoreApplication::processEvents();
        settleToolRuns();
        IntegrationSetupWindow::setEnvironment({});
        IntegrationsTest::TearDown();
    }
    // The window opens once the detection it starts has published.
    static void showAndWait(IntegrationState &state, std::function<void()> onDismiss)
    {
        // The address is kept past this call, so state has to outlive the window; the tests pass
        // the fixture's member. A failed wait below ends this helper but not the calling test.
        IntegrationSetupWindow::show(&state, std::move(onDismiss));
        ASSERT_TRUE(test::waitUntil([] { return IntegrationSetupWindow::window() != nullptr; }));
    }
    // Needs an open window, as the pointer is not checked.
    IntegrationsStepView *list() const
    {
        return IntegrationSetupWindow::window()->findChild<IntegrationsStepView *>();
    }
    void writeCursorEntry()
    {
        writeBytes(path(QStringLiteral(".cursor/mcp.json")), R"({"mcpServers":{"quellix":{"command":"x"}}})");
    }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    FakeAgents agents{timers};
    IntegrationState state;
    QList<bool> policies;
    int refreshes = 0;
    int dismissals = 0;
    int secondDismissals = 0;
};

TEST_F(IntegrationSetupWindowTest, TwoOpenersGetOneWindowAndTheCloseButtonRunsTheFirstActionOnce)
{
    showAndWait(state, [this] { ++dismissals; });
    QPointer<WindowFrame> first = IntegrationSetupWindow::window();
    ASSERT_TRUE(first);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Manage integrations"));
    EXPECT_EQ(first->size(), QSize(640, 640));
    // While a window is open, a second call neither builds another nor starts a detection, and its
    // dismissal action is dropped, as the zero count below confirms.
    IntegrationSetupWindow::show(&state, [this] { ++secondDismissals; });
    EXPECT_EQ(IntegrationSetupWindow::window(), first);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(policies, QList<bool>{true});

    test::closeByUser(first);
    EXPECT_FALSE(IntegrationSetupWindow::isOpen());
    // The window is gone at once, but the action runs later, after the detection that closing
    // starts. That is why this is waited for and the check before it is not.
    EXPECT_TRUE(test::waitUntil([this] { return dismissals == 1; }));
    EXPECT_EQ(secondDismissals, 0);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(policies, (QList<bool>{true, false}));
}

TEST_F(IntegrationSetupWindowTest, AllSetClosesTheWindowAndRunsTheActionOnceAfterTheRefresh)
{
    bool sawFreshState = false;
    showAndWait(state, [this, &sawFreshState] {
        // The lambda writes to a local of the test, so the test waits for the action before it
        // goes on to read the flag.
        ++dismissals;
        sawFreshState = state.isCursorInstalled();
    });
    auto *done = IntegrationSetupWindow::window()->findChild<OnboardingSecondaryButton *>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("I'm all set"));
    writeCursorEntry();  // configured elsewhere while the window was open
    done->click();
    EXPECT_TRUE(test::waitUntil([this] { return dismissals == 1; }));
    // The entry was written after the opening detection, so true here means that a new detection
    // had finished before the action ran.
    EXPECT_TRUE(sawFreshState);
    EXPECT_FALSE(IntegrationSetupWindow::isOpen());
    EXPECT_EQ(policies, (QList<bool>{true, false}));
}

TEST_F(IntegrationSetupWindowTest, EachOpeningStartsFromTheDetectedStateAndMayUninstall)
{
    writeCursorEntry();
    // An empty function is a valid dismissal action for openers that need no notice.
    showAndWait(state, {});
    IntegrationOptionCard *cursor = list()->card(IntegrationChoice::cursor);
    EXPECT_TRUE(cursor->isInstalled());
    EXPECT_EQ(cursor->actionLabel(), QStringLiteral("Uninstall"));
    EXPECT_EQ(list()->card(IntegrationChoice::codex)->actionLabel(), QStringLiteral("Install"));
}

TEST_F(IntegrationSetupWindowTest, TheManualSetupHidesAllSetShowsBackAndOffersNoFinish)
{
    showAndWait(state, {});
    WindowFrame *window = IntegrationSetupWindow::window();
    auto *done = window->findChild<OnboardingSecondaryButton *>();
    auto *back = window->findChild<QAbstractButton *>(QStringLiteral("integrationsBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isVisible());
    list()->somethingElseButton()->click();
    // "I'm all set" keeps its place and fades out (taking no clicks meanwhile), then goes.
    EXPECT_TRUE(done->isVisible());
    EXPECT_TRUE(done->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Midway in the fade: the button is still visible but already out of the focus chain, so the
    // keyboard cannot reach it any more than the mouse can.
    timers->advance(170ms);
    EXPECT_GT(done->drawOpacity(), 0.2);
    EXPECT_LT(done->drawOpacity(), 0.8);
    EXPECT_FALSE(window->focusChain().contains(done));
    timers->advance(200ms);
    EXPECT_FALSE(done->isVisible());
    EXPECT_TRUE(back->isVisible());
    // In a window of 640 by 640 these two bounds place the button in the bottom left corner.
    EXPECT_LT(back->geometry().left(), 40);
    EXPECT_GT(back->geometry().top(), 560);
    ASSERT_NE(list()->manualSetupView(), nullptr);
    // Twelve seconds in steps give the manual setup's poll repeated turns, so a finishing button
    // would have had its chance to appear.
    for (int i = 0; i < 6; ++i)
        timers->advance(2s);
    EXPECT_EQ(list()->manualSetupView()->finishingButton(), nullptr);
    back->click();
    EXPECT_TRUE(done->isVisible());
    // The button is visible again at once but starts almost transparent. It takes clicks again by
    // the end of the fade, which the 400 ms below cover.
    EXPECT_LT(done->drawOpacity(), 0.2);
    timers->advance(400ms);
    EXPECT_DOUBLE_EQ(done->drawOpacity(), 1.0);
    EXPECT_FALSE(done->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(list()->showManualSetup());
}

} // namespace
} // namespace quellix
