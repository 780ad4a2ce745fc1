// The wizard's pages on their own: the sign-in page's states and success, the completion
// step's hand-over to the agent, and the welcome page.

#include "account/AuthManager.h"
#include "base/TerminalPreference.h"
#include "design/OnboardingButton.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/StyledLabel.h"
#include "design/WindowFrame.h"
#include "integrations-ui/CopyableBlock.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationsTestSupport.h"
#include "onboarding/AuthenticateStepView.h"
#include "onboarding/CompletionStepView.h"
#include "onboarding/OnboardingDropdown.h"
#include "onboarding/WelcomeStepView.h"
#include "support/AwaitTask.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStackedLayout>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

class AuthenticateStepTest : public test::IntegrationsTest {
protected:
    void TearDown() override
    {
        // A flow still running ends before the fixture does (its tasks finish).
        if (manager.isAuthenticating())
            manager.cancelAuthentication();
        // Cancelling asks the flow to stop, but the flag may fall later. Waiting for it keeps the
        // flow from running on into the base fixture's teardown.
        test::waitUntil([this] { return !manager.isAuthenticating(); });
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    // Wires a page as its host would: moving on adds to `nexts`, and the main button starts the
    // manager's sign-in. The page is shown because a hidden one ignores completed sign-ins. The
    // caller owns it, so it is gone before TearDown.
    std::unique_ptr<AuthenticateStepView> page(AuthenticateStepTexts texts = {})
    {
        auto v = std::make_unique<AuthenticateStepView>(
            &manager, [this] { ++nexts; }, [this] { manager.authenticate(); }, texts);
        v->resize(640, 600);
        v->show();
        return v;
    }
    // Pages keep this manager's address. As a member it outlives the pages, which are locals of
    // the test bodies.
    AuthManager manager;
    int nexts = 0;
};

TEST_F(AuthenticateStepTest, TheIconAndButtonFollowTheAppIconFlag)
{
    auto lock = page();
    EXPECT_EQ(lock->headerIcon()->drawnName(), QStringLiteral("lock-closed"));
    EXPECT_EQ(lock->primaryButton()->text(), QStringLiteral("Authenticate"));
    AuthenticateStepTexts texts;
    texts.useAppIcon = true;
    auto app = page(texts);
    EXPECT_TRUE(app->headerIcon()->icon().useAppIcon);
    EXPECT_EQ(app->primaryButton()->text(), QStringLiteral("Sign in"));
}

TEST_F(AuthenticateStepTest, ConnectingWinsThenAnErrorIsShownAsWritten)
{
    AuthenticateStepTexts texts;
    texts.subtitle = QStringLiteral("Your **Quellix Desktop** session has expired.");
    auto v = page(texts);
    // The subtitle is read as markup: the ** marks are dropped from what is displayed.
    EXPECT_EQ(v->subtitleLabel()->displayText(), QStringLiteral("Your Quellix Desktop session has expired."));
    EXPECT_EQ(v->state(), AuthenticateStepView::State::initial);
    // The click runs the callback given in page(), which calls authenticate(); the manager's
    // change then brings the page to "connecting" before click() returns, so no wait is needed.
    v->primaryButton()->click();
    EXPECT_EQ(v->state(), AuthenticateStepView::State::connecting);
    // "Reopen link" sends the browser to the running flow's page again.
    const qsizetype opened = m_urls.opened.size();
    v->reopenLinkButton()->click();
    EXPECT_EQ(m_urls.opened.size(), opened + 1);
    manager.cancelAuthentication();
    ASSERT_TRUE(test::waitUntil([&] { return v->state() == AuthenticateStepView::State::error; }));
    EXPECT_EQ(v->errorLabel()->text(), manager.error().value_or(QString()));
    // Plain format shows an error letter for letter: ** marks in it would stay visible, unlike
    // those in the subtitle.
    EXPECT_EQ(v->errorLabel()->format(), StyledLabel::Format::plain);
    EXPECT_EQ(v->primaryButton()->text(), QStringLiteral("Try again"));
    // A new attempt: connecting wins even though the old error is still held.
    v->primaryButton()->click();
    EXPECT_EQ(v->state(), AuthenticateStepView::State::connecting);
    // Starting, cancelling and trying again do not count as moving on. The second attempt is still
    // running at this point, and TearDown cancels it.
    EXPECT_EQ(nexts, 0);
}

TEST_F(AuthenticateStepTest, ReopenLinkWithoutARunningFlowOpensNothing)
{
    auto v = page();
    v->reopenLinkButton()->click();
    EXPECT_TRUE(m_urls.opened.isEmpty());
}

TEST_F(AuthenticateStepTest, EachCompletedSignInMovesOnAndSetsUpTheToolLinkUnlessTold)
{
    // The tool's link is looked after through the tool installer, which reports to "cli" (in a
    // test build there is no installed tool to link to).
    const auto linkAttempts = [this] {
        // count() compares whole lines, so one logged line stands for one attempt. If the
        // installer's message changes, this stays at 0 and the expectation of 1 below fails.
        return recorders().lines(QStringLiteral("cli")).count(QStringLiteral("Binary not found in app bundle"));
    };
    {
        // The block ends this page's life before the next one is made. Two living pages would both
        // react to a completed sign-in, and `nexts` would go up by two.
        AuthenticateStepTexts texts;
        texts.skipCLISetup = true;
        auto v = page(texts);
        // The signal is emitted by hand, which tests the page's reaction without running a
        // sign-in.
        emit manager.signInCompleted();
        EXPECT_EQ(nexts, 1);
        EXPECT_EQ(linkAttempts(), 0);
    }
    auto v = page();
    emit manager.isAuthenticatedChanged(true);  // a flag alone is no completed sign-in
    EXPECT_EQ(nexts, 1);
    emit manager.signInCompleted();
    EXPECT_EQ(nexts, 2);
    EXPECT_EQ(linkAttempts(), 1);
    // The page keeps listening after its first completed sign-in, so a second one on the same page
    // moves on again, from 2 to 3.
    emit manager.signInCompleted();
    EXPECT_EQ(nexts, 3);
    // A page that is not on screen does not react.
    v->hide();
    emit manager.signInCompleted();
    EXPECT_EQ(nexts, 3);
}

class CompletionStepTest : public test::IntegrationsTest {
protected:
    void TearDown() override
    {
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    // Builds a step that starts no real terminal: `launch` notes what would have run and answers
    // with `launchSucceeds`. The gate and that answer are read through `this` when they are asked
    // for, while the terminal list is copied into its lambda.
    std::unique_ptr<CompletionStepView> step(IntegrationChoice choice, QList<TerminalApp> terminals = {})
    {
        CompletionStepView::Options options;
        options.timers = timers;
        options.installedTerminals = [terminals] { return terminals; };
        options.rolloutGate = [this] { return gate; };
        options.launch = [this](QString commandLine, TerminalApp terminal) -> QCoro::Task<bool> {
            launches.append({commandLine, terminal.displayName()});
            return answer(launchSucceeds);
        };
        auto v = std::make_unique<CompletionStepView>(choice, [this] { ++completions; }, options);
        v->resize(640, 560);
        v->show();
        return v;
    }
    // A coroutine that takes its value as a parameter keeps its own copy. The launch lambda calls
    // it and is not a coroutine itself, so the task does not rely on the lambda's captures staying
    // alive.
    static QCoro::Task<bool> answer(bool value) { co_return value; }

    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    bool gate = false;
    // False by default, so a test gets the copy-the-prompt fallback unless it asks for a launch
    // that works.
    bool launchSucceeds = false;
    QList<std::pair<QString, QString>> launches;
    int completions = 0;
};

TEST_F(CompletionStepTest, PickingATerminalStoresItReportsItAndCopiesThePromptWhenTheLaunchFails)
{
    auto v = step(IntegrationChoice::claudeCode, {TerminalApp::terminal, TerminalApp::kitty});
    ASSERT_NE(v->terminalDropdown(), nullptr);
    EXPECT_FALSE(v->terminalDropdown()->isSingleItem());
    EXPECT_EQ(v->copyButton()->code(), QStringLiteral("/quellix setup"));
    v->finishSetup(TerminalApp::kitty);
    // The launch answers through a task; running the events gives the step its chance to act on
    // the result before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(TerminalPreference::preferredTerminalBundleID(), TerminalApp(TerminalApp::kitty).rawValue());
    ASSERT_EQ(launches.size(), 1);
    // The command clears CLAUDECODE before it starts claude, and the quotes keep the prompt, which
    // has a space in it, one argument for the shell.
    EXPECT_EQ(launches[0].first, QStringLiteral("unset CLAUDECODE && claude '/quellix setup'"));
    EXPECT_EQ(launches[0].second, QStringLiteral("kitty"));
    const auto events = recorders().events(QStringLiteral("onboarding.finish_setup_launched"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].properties.value(QStringLiteral("agent")), QStringLiteral("claude_code"));
    EXPECT_EQ(events[0].properties.value(QStringLiteral("terminal")), QStringLiteral("kitty"));
    EXPECT_TRUE(v->isCopied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/quellix setup"));
    // The "copied" mark goes away by itself within 2 s.
    timers->advance(2s);
    EXPECT_FALSE(v->isCopied());

    // With a launch that works nothing is copied. The clipboard still holds the prompt from the
    // first run, so isCopied() is what tells the two runs apart.
    launchSucceeds = true;
    v->finishSetup(TerminalApp::terminal);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->isCopied());
}

TEST_F(CompletionStepTest, ThePromptsFollowTheRolloutButTheCursorLinkDoesNot)
{
    // Set before the steps are made, so they are built with the rollout on.
    gate = true;
    auto claude = step(IntegrationChoice::claudeCode, {TerminalApp::terminal});
    EXPECT_EQ(claude->copyButton()->code(), QStringLiteral("Get started with Quellix"));
    EXPECT_EQ(claude->claudeCommandLine(), QStringLiteral("unset CLAUDECODE && claude 'Get started with Quellix'"));
    auto codex = step(IntegrationChoice::codex, {TerminalApp::terminal});
    EXPECT_EQ(codex->codexCommandLine(), QStringLiteral("codex 'Get started with Quellix'"));
    // The link is static and does not see the step's gate, so it keeps the setup prompt. Fully
    // encoded, "Run /quellix setup" has %20 for its spaces while the slash stays as it is.
    EXPECT_EQ(CompletionStepView::cursorPromptLink().toString(QUrl::FullyEncoded),
              QStringLiteral("cursor://anysphere.cursor-deeplink/prompt?text=Run%20/quellix%20setup"));
}

TEST_F(CompletionStepTest, WithoutATerminalCodexOffersTheRowAndTheCopyButton)
{
    auto v = step(IntegrationChoice::codex);
    EXPECT_EQ(v->terminalDropdown(), nullptr);
    // Codex's prompt starts with $, where Claude Code's starts with a slash.
    EXPECT_EQ(v->copyButton()->code(), QStringLiteral("$quellix setup"));
    QStringList texts;
    // The row is made of several labels, so its sentence is looked for in pieces and not as one
    // string.
    for (StyledLabel *label : v->findChildren<StyledLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Paste this command into a new")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Codex to complete set up")));
}

TEST_F(CompletionStepTest, CursorReportsWithoutATerminalAndOpensThePromptLink)
{
    m_urls.handledSchemes.insert(QStringLiteral("cursor"));
    // A terminal is offered on purpose: the step for Cursor must ignore it and show neither the
    // drop-down nor the copy button.
    auto v = step(IntegrationChoice::cursor, {TerminalApp::terminal});
    EXPECT_EQ(v->terminalDropdown(), nullptr);
    EXPECT_EQ(v->copyButton(), nullptr);
    v->cursorButton()->click();
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_EQ(m_urls.opened[0], CompletionStepView::cursorPromptLink());
    const auto events = recorders().events(QStringLiteral("onboarding.finish_setup_launched"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].properties.value(QStringLiteral("agent")), QStringLiteral("cursor"));
    // The property has to be absent, not empty, since no terminal took part.
    EXPECT_FALSE(events[0].properties.contains(QStringLiteral("terminal")));
}

TEST_F(CompletionStepTest, CursorWithNothingToOpenItSaysSoAndCopiesThePrompt)
{
    // The desktop knows no program for cursor:// links: nothing opens, so the step says so and
    // puts the prompt on the clipboard, as the terminal agents' fallback does.
    m_urls.schemesWithoutOpener.insert(QStringLiteral("cursor"));
    // A known text goes in first, so finding the prompt later proves that this step put it there
    // and not an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto v = step(IntegrationChoice::cursor, {TerminalApp::terminal});
    ASSERT_NE(v->cursorFallback(), nullptr);
    // The fallback is built along with the step and kept hidden, so the pointer is valid before
    // anything has failed.
    EXPECT_FALSE(v->cursorFallback()->isVisible());
    v->cursorButton()->click();
    // The fake also records a link that it cannot open, so one entry here means one attempt.
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_TRUE(v->cursorFallback()->isVisible());
    QStringList texts;
    for (StyledLabel *label : v->cursorFallback()->findChildren<StyledLabel *>())
        if (label->isVisible())
            texts.append(label->text());
    EXPECT_TRUE(texts.contains(CompletionStepView::cursorFallbackText())) << texts.join('|').toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CompletionStepView::cursorPrompt());
    ASSERT_NE(v->cursorFallbackCopy(), nullptr);
    // The copy button in the fallback shows the automatic copy as its own, without being clicked,
    // and drops the mark after 2 s like the other one.
    EXPECT_TRUE(v->cursorFallbackCopy()->isCopied());
    timers->advance(2s);
    EXPECT_FALSE(v->cursorFallbackCopy()->isCopied());

    // With a program that opens it, nothing of the fallback shows.
    m_urls.schemesWithoutOpener.clear();
    // A new step is needed, because the first one already has its fallback showing.
    auto opened = step(IntegrationChoice::cursor, {TerminalApp::terminal});
    opened->cursorButton()->click();
    EXPECT_FALSE(opened->cursorFallback()->isVisible());
}

TEST_F(CompletionStepTest, TheCopyButtonKeepsSixteenPointsBetweenThePromptAndItsIcon)
{
    for (const IntegrationChoice choice : {IntegrationChoice::claudeCode, IntegrationChoice::codex}) {
        auto v = step(choice, {TerminalApp::terminal});
        CopyableBlock *copy = v->copyButton();
        ASSERT_NE(copy, nullptr);
        // The frames below are read from the laid-out block, so pending layout events have to run
        // first.
        QCoreApplication::processEvents();
        // The prompt's own width, from where its text starts.
        const qreal textEnd = copy->textFrame().left() + copy->findChild<StyledLabel *>()->sizeHint().width();
        // The text's frame can be wider than the text, so the gap is measured from where the text
        // ends. With a left edge of 12, a width of 100 and the icon at 128, it is 128 - 112 = 16.
        // The range up to 17 leaves room for rounding to whole points.
        const qreal gap = copy->iconFrame().left() - textEnd;
        EXPECT_GE(gap, 16) << int(choice);
        EXPECT_LT(gap, 17) << int(choice);
    }
}

TEST_F(CompletionStepTest, ContinueFadesInAtTheFifthTick)
{
    // The tool answers "failed" from the start, so it is the count of ticks that brings the
    // button: none after four (8 s), there at the fifth (10 s).
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("failed")}});
    auto v = step(IntegrationChoice::claudeCode);
    for (int i = 0; i < 4; ++i)
        timers->advance(2s);
    EXPECT_EQ(v->actionButton(), nullptr);
    timers->advance(2s);
    auto *button = qobject_cast<OnboardingButton *>(v->actionButton());
    ASSERT_NE(button, nullptr);
    // Coming in: drawn faint at first, then opaque after the standard ease.
    EXPECT_LT(button->drawOpacity(), 0.2);
    // The fade is caught halfway at 170 ms and has ended by 370 ms. A shorter or longer ease, or
    // one with another curve, can push the value out of these bounds.
    timers->advance(std::chrono::milliseconds(170));
    EXPECT_GT(button->drawOpacity(), 0.2);
    EXPECT_LT(button->drawOpacity(), 0.8);
    timers->advance(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(button->drawOpacity(), 1.0);
}

TEST_F(CompletionStepTest, SkippedIsDoneAtOnceAndAsksTheToolNothing)
{
    auto v = step(IntegrationChoice::skipped);
    ASSERT_NE(v->actionButton(), nullptr);
    EXPECT_EQ(v->actionButton()->text(), QStringLiteral("Done"));
    // Six ticks are one more than "Continue" needs elsewhere, so polling would have shown up by
    // now.
    for (int i = 0; i < 6; ++i)
        timers->advance(2s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_scenario.calls(QStringLiteral("mcp-onboarded-json")).isEmpty());
    EXPECT_EQ(v->pollCount(), 0);
}

TEST_F(CompletionStepTest, ReturnPressesContinueOnceItShows)
{
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("failed")}});
    auto *window = new WindowFrame(QSize(640, 560), QString(), Qt::white);
    std::unique_ptr<WindowFrame> owner(window);
    // The braces fill the options by position, so a member added or moved there changes what these
    // values mean.
    auto *v = new CompletionStepView(IntegrationChoice::claudeCode, [this] { ++completions; },
                                     {timers, {}, [] { return QList<TerminalApp>{}; }, [] { return false; }});
    window->setContent(v);
    window->show();
    QKeyEvent early(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes to the window and not to a button, so the frame has to find the button to
    // press. sendEvent() returns after the event is handled, so the count can be checked at once.
    QCoreApplication::sendEvent(window, &early);
    EXPECT_EQ(completions, 0);
    for (int i = 0; i < 5; ++i)
        timers->advance(2s);
    EXPECT_TRUE(v->showFallback());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    EXPECT_EQ(completions, 1);
    // Cleared before `owner` deletes the window, so that no close handler runs on the way out.
    window->onClosed = nullptr;
}

TEST(WelcomeStepTest, ReturnStartsTheSetupAsAClickDoes)
{
    int nexts = 0;
    WindowFrame window(QSize(640, 640), QString(), Qt::white);
    auto *page = new WelcomeStepView([&] { ++nexts; });
    // The frame is a local variable: deleting itself on close would free an object that does not
    // come from the heap.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setContent(page);
    window.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(nexts, 1);
    page->startButton()->click();
    EXPECT_EQ(nexts, 2);
    QStringList shown;
    // The displayed text is compared, not the source text, so markup in a label does not matter.
    for (StyledLabel *label : page->findChildren<StyledLabel *>())
        shown.append(label->displayText());
    EXPECT_TRUE(shown.contains(QStringLiteral("/quellix")));
    EXPECT_TRUE(shown.contains(
        QStringLiteral("All the power of the Quellix platform,\nnow available via MCP in your coding agent.")));
}

} // namespace
} // namespace quellix
