// Pictures of the screens the black-box run does not reach, for a person to look at:
// build/screenshots/onboarding/*.png (the agent cards in every state, the manual setup, the
// "Manage integrations" window, the sign-in window's two looks, the MCP help page, the
// completion step's variants and the welcome card).

#include "account/AuthManager.h"
#include "base/Constants.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "design/WindowFrame.h"
#include "integrations-ui/IntegrationSetupWindow.h"
#include "integrations-ui/IntegrationsStepView.h"
#include "integrations-ui/MCPHelpView.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations-ui/UiTestSupport.h"
#include "integrations/IntegrationState.h"
#include "integrations/IntegrationsTestSupport.h"
#include "onboarding/AuthenticateStepView.h"
#include "onboarding/CompletionStepView.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingDropdown.h"
#include "onboarding/WelcomeView.h"

#include "support/AwaitTask.h"
#include "support/Contrast.h"
#include "support/PlatformDoubles.h"

#include <QAbstractButton>
#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

// Builds the path for a picture from its bare name: "agent-cards-states" becomes
// agent-cards-states.png in the screenshot directory. A repeated name replaces the earlier
// picture, so names have to differ between tests. A slash in `name` would need a subdirectory,
// which is not made here.
QString shotPath(const QString &name)
{
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
    // mkpath() also makes missing parents and succeeds when the directory is already there, so it
    // can run for each picture. Its result is not looked at: a directory that could not be made
    // shows up as a failed save in the caller.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Every text of `window` reads at 4.5:1 or more against what it is drawn on.
void expectReadable(QWidget *window, const QString &name)
{
    // EXPECT and not ASSERT: a text that is too faint is reported with the picture's name, and the
    // test goes on to its next picture.
    const QList<test::LowContrastText> low = test::textsBelowContrast(window);
    EXPECT_TRUE(low.isEmpty()) << name.toStdString() << ":\n" << test::describe(low);
}

// Renders `content` in a window of `size` filled with `background`, checks that its texts
// read, and saves it.
void save(QWidget *content, QSize size, const QColor &background, const QString &name)
{
    QWidget window;
    window.resize(size);
    QPalette palette = window.palette();
    // Qt paints a window's ground with the palette's Window role, so this colour ends up behind
    // `content` in the picture and is what its texts are seen against.
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding `content` to the layout makes it a child of this local window, which deletes it when
    // save() returns. Callers therefore pass a widget made with new, do not delete it, and do not
    // touch it afterwards.
    layout->addWidget(content);
    window.show();
    // The window is shown, its pending events run and its layout is applied before the grab;
    // otherwise the picture could catch children at sizes they had before the window was laid out.
    QCoreApplication::processEvents();
    layout->activate();
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(picture.save(shotPath(name))) << name.toStdString();
    // The check needs the living widgets, so it comes before the window goes out of scope, and
    // after the save, so that a picture failing it is on disk to be looked at.
    expectReadable(&window, name);
}

class Screenshots : public test::IntegrationsTest {
protected:
    // The base fixture comes up first. The fonts are registered before a test body makes its first
    // widget, so the texts are measured and drawn with them.
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        Fonts::registerFonts();
    }
    void TearDown() override
    {
        // The tool runs are settled while the base fixture is still up; its own teardown comes
        // last.
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    // Time moves here when a test calls advance(), so delays and fades take no real waiting and a
    // picture can be taken in the middle of one. gtest makes a new fixture object for each test,
    // so time set forward in one test does not carry over.
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
};

TEST_F(Screenshots, AgentCardsInEveryState)
{
    IntegrationsStepView::Options options;
    options.timers = timers;
    // The clock comes from the same source as the timers, so one advance() moves both and they
    // cannot disagree about how much time has passed.
    options.clock = test::clockOf(timers);
    options.rolloutGate = [] { return true; };
    auto runs = std::make_shared<int>(0);
    options.actions.installClaudeCode = [this, runs] {
        return test::outcomeAfter(timers, 100ms, InstallOutcome::failed, runs);
    };
    options.actions.installCodex = [this, runs] {
        return test::outcomeAfter(timers, 100ms, InstallOutcome::cliTooOld, runs);
    };
    // Five seconds outlast the 400 ms advanced below, while the two 100 ms actions end within
    // them. That is how one picture holds two finished cards and one that is still working.
    options.actions.installCursor = [this, runs] { return test::outcomeAfter(timers, 5s, InstallOutcome::installed, runs); };
    IntegrationsStepConfig config = IntegrationsStepConfig::onboarding();
    auto *list = new IntegrationsStepView(config, [](IntegrationChoice) {}, {}, options);
    QWidget holder;
    // The parent is set before holder.show(), because showing a parent also shows the children it
    // has by then; a child given to a visible parent stays hidden until it is shown itself.
    list->setParent(&holder);
    list->resize(640, 600);
    holder.show();
    for (IntegrationChoice agent : {IntegrationChoice::claudeCode, IntegrationChoice::codex, IntegrationChoice::cursor})
        list->card(agent)->runAction();
    timers->advance(400ms);  // Claude Code failed, Codex too old, Cursor still working
    // Taken out of `holder` so that the window inside save() becomes its one owner.
    list->setParent(nullptr);
    save(list, QSize(640, 600), Constants::Onboarding::backgroundColor(), QStringLiteral("agent-cards-states"));
    // The Cursor action is due at 5 s and the time so far is 400 ms, so this reaches 5.4 s and
    // lets its wait end before the test does. The list itself was already deleted by save().
    timers->advance(5s);
}

TEST_F(Screenshots, TheIntegrationsWindowAndItsManualSetup)
{
    // Written before the state and the window are made, so a Cursor configuration that lists the
    // "quellix" server is in place from the start.
    writeBytes(path(QStringLiteral(".cursor/mcp.json")), R"({"mcpServers":{"quellix":{"command":"x"}}})");
    IntegrationState state;
    IntegrationSetupWindow::Environment environment;
    environment.listOptions.timers = timers;
    // The environment is static and outlives this test. It has to be set before show() for the
    // window to be built with the manual timers, and the last line puts the default back so that
    // later tests do not inherit them.
    IntegrationSetupWindow::setEnvironment(environment);
    IntegrationSetupWindow::show(&state, {});
    // The window may appear after show() has returned, so it is waited for. ASSERT ends the test
    // here if it does not come, since the lines below use the pointer.
    ASSERT_TRUE(test::waitUntil([] { return IntegrationSetupWindow::window() != nullptr; }));
    WindowFrame *window = IntegrationSetupWindow::window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().toImage().save(shotPath(QStringLiteral("integrations-window"))));
    expectReadable(window, QStringLiteral("integrations-window"));
    // Clicking the list's own button changes the page inside the same window, so `window` stays
    // valid for the second picture.
    window->findChild<IntegrationsStepView *>()->somethingElseButton()->click();
    timers->advance(1s);  // the page's fade
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().toImage().save(shotPath(QStringLiteral("integrations-window-manual-setup"))));
    expectReadable(window, QStringLiteral("integrations-window-manual-setup"));
    // `state` is a local handed over by address, so the window is closed, and the events from
    // closing it handled, before `state` goes out of scope.
    window->closeQuietly();
    QCoreApplication::processEvents();
    IntegrationSetupWindow::setEnvironment({});
}

TEST_F(Screenshots, TheWizardsManualSetupWithItsFinishButton)
{
    // Set before the view is made, so the tool's answer is "not_onboarded" from the first time it
    // is asked and the setup does not complete by itself.
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
    auto *manual = new ManualMCPSetupView([] {}, [] {}, nullptr, timers);
    QWidget holder;
    manual->setParent(&holder);
    holder.show();
    // Five steps of 2 s make 10 s, after which "Continue" is due; the second added below carries
    // it through its fade.
    for (int i = 0; i < 5; ++i)
        timers->advance(2s);
    timers->advance(1s);  // "Continue" fades in
    manual->setParent(nullptr);
    save(manual, QSize(640, 600), Constants::Onboarding::backgroundColor(), QStringLiteral("manual-setup-continue"));
}

TEST_F(Screenshots, TheSignInWindowsTwoLooksAndItsError)
{
    // Declared ahead of both pages, which keep its address. save() deletes each page before
    // returning, so the manager outlives them.
    AuthManager manager;
    AuthenticateStepTexts reauth;
    reauth.title = QStringLiteral("Session expired");
    reauth.subtitle = QStringLiteral("Your **Quellix Desktop** session has expired.\nPlease sign in again to continue.");
    // This flag changes more than the icon: the main button then reads "Sign in" and not
    // "Authenticate".
    reauth.useAppIcon = true;
    reauth.skipCLISetup = true;
    save(new AuthenticateStepView(&manager, {}, {}, reauth), QSize(640, 640), Constants::Onboarding::backgroundColor(),
         QStringLiteral("sign-in-reauth"));
    AuthenticateStepTexts cli;
    cli.subtitle = QStringLiteral("Opens a secure browser for authentication");
    cli.skipCLISetup = true;
    auto *page = new AuthenticateStepView(&manager, {}, [&manager] { manager.authenticate(); }, cli);
    manager.authenticate();
    // Cancelling a running sign-in is a quick way to a real error. The page already exists at this
    // point, so it follows the manager into the error state, which is waited for because it does
    // not arrive within the call.
    manager.cancelAuthentication();
    test::waitUntil([&] { return page->state() == AuthenticateStepView::State::error; });
    save(page, QSize(400, 500), Tokens::color(ColorToken::surfacePrimary, ColorScheme::light),
         QStringLiteral("sign-in-link-error"));
}

TEST_F(Screenshots, TheMCPHelpPageWithANotice)
{
    PluginNotice notice;
    notice.key = QStringLiteral("conflicting_plugin_key");
    notice.shortName = QStringLiteral("Multiple MCPs");
    notice.description = QStringLiteral("Two Quellix MCP servers are authorized");
    MCPHelpView::Options options;
    // Both halves of the proxy setting are faked: reading answers false and writing reports
    // success, so no real setting is read or changed. The lambdas are coroutines and capture
    // nothing, so their tasks do not depend on the lambda objects staying alive.
    options.readProxy = []() -> QCoro::Task<bool> { co_return false; };
    options.writeProxy = [](bool) -> QCoro::Task<bool> { co_return true; };
    auto *page = new MCPHelpView(notice, [] {}, [](const PluginNotice &) {}, options);
    save(page, QSize(490, 220), Qt::black, QStringLiteral("mcp-help"));
}

TEST_F(Screenshots, TheCompletionStepsVariantsAndTheWelcomeCard)
{
    struct Variant {
        IntegrationChoice choice;
        QList<TerminalApp> terminals;
        const char *name;
    };
    const Variant variants[] = {
        {IntegrationChoice::codex, {}, "completion-codex-no-terminal"},
        {IntegrationChoice::cursor, {}, "completion-cursor"},
        {IntegrationChoice::skipped, {}, "completion-skipped"},
    };
    for (const Variant &v : variants) {
        CompletionStepView::Options options;
        options.timers = timers;
        // Copied out of the loop's element so that the lambda owns its list and holds no reference
        // to `v`.
        const QList<TerminalApp> terminals = v.terminals;
        options.installedTerminals = [terminals] { return terminals; };
        // The gate decides the wording of the prompts: with false Claude Code's is "/quellix
        // setup", with true "Get started with Quellix".
        options.rolloutGate = [] { return false; };
        save(new CompletionStepView(v.choice, [] {}, options), QSize(640, 560), Constants::Onboarding::backgroundColor(),
             QString::fromLatin1(v.name));
    }
    // Cursor on a desktop with nothing that opens its links: the step says so and the prompt
    // is copied.
    {
        // The fake is not passed to the step, so it has to exist before openCursor() is called and
        // stay until that call is over.
        test::FakeUrlOpener urls;
        urls.schemesWithoutOpener.insert(QStringLiteral("cursor"));
        CompletionStepView::Options options;
        options.timers = timers;
        options.installedTerminals = [] { return QList<TerminalApp>{}; };
        options.rolloutGate = [] { return false; };
        auto *step = new CompletionStepView(IntegrationChoice::cursor, [] {}, options);
        // Called before the step is put on screen, so the message about the failed link is already
        // part of it when save() takes the picture.
        step->openCursor();
        save(step, QSize(640, 560), Constants::Onboarding::backgroundColor(), QStringLiteral("completion-cursor-not-opened"));
    }
    {
        CompletionStepView::Options options;
        options.timers = timers;
        options.installedTerminals = [] { return QList<TerminalApp>{TerminalApp::terminal}; };
        options.rolloutGate = [] { return false; };
        save(new CompletionStepView(IntegrationChoice::claudeCode, [] {}, options), QSize(640, 560),
             Constants::Onboarding::backgroundColor(), QStringLiteral("completion-claude-code"));
    }
    // No time is advanced in this test, so this card and the steps above are pictured as they look
    // at the start.
    save(new WelcomeView(64, nullptr, timers), QSize(522, 200), Qt::black, QStringLiteral("welcome-card"));
}

TEST_F(Screenshots, EveryStepOfTheWizardReadsInItsWindow)
{
    // The wizard's own window at each step, footer included ("Back", "Skip for now"), the
    // sign-in's progress ("Reopen link"), the agents' "Using something else?", the manual
    // setup, and the completion step's terminal menu open ("Open in").
    setSwitches({{QStringLiteral("mcp-onboarded-json"), QStringLiteral("not_onboarded")}});
    OnboardingCoordinator::Options options;
    options.timers = timers;
    options.integrations.rolloutGate = [] { return false; };
    // The completion step takes its timers from its own options, so the same source is given
    // twice; these options are also used again for the step built at the end.
    options.completion.timers = timers;
    options.completion.installedTerminals = [] { return QList<TerminalApp>{TerminalApp::terminal, TerminalApp::kitty}; };
    options.completion.rolloutGate = [] { return false; };
    AuthManager manager;
    // A QPointer turns null when its widget is deleted, so `window` cannot dangle once the frame
    // has been closed.
    QPointer<WindowFrame> window = new WindowFrame(OnboardingCoordinator::windowSize, QString(),
                                                   Constants::Onboarding::backgroundColor());
    auto *wizard = new OnboardingCoordinator(&manager, [] {}, [](UIMode) {}, options);
    window->setContent(wizard);
    window->present();
    // Ten steps of 100 ms make one second. Events run after each step, so work queued by one timer
    // is done before time moves on to the next.
    const auto settle = [&] {
        for (int i = 0; i < 10; ++i) {
            timers->advance(100ms);
            QCoreApplication::processEvents();
        }
    };
    const auto check = [&](const QString &name) {
        settle();
        EXPECT_TRUE(window->grab().toImage().save(shotPath(QStringLiteral("wizard-") + name)));
        expectReadable(window, QStringLiteral("wizard-") + name);
    };
    for (const auto &[step, name] : {std::pair{OnboardingStep::welcome, "welcome"},
                                     std::pair{OnboardingStep::authenticate, "authenticate"},
                                     std::pair{OnboardingStep::integrations, "integrations"}}) {
        wizard->goToStep(int(step));
        check(QString::fromLatin1(name));
    }
    // The loop ended on the integrations step. The sign-in page has to be on screen again before
    // the flow starts, for its waiting look to be in the picture.
    wizard->goToStep(int(OnboardingStep::authenticate));
    settle();
    {
        test::FakeUrlOpener urls;
        manager.authenticate();  // waiting for the browser: "Reopen link"
        check(QStringLiteral("authenticate-waiting"));
        // Ends the flow while `urls` still exists, so the sign-in has no link left to open after
        // the fake is gone.
        manager.cancelAuthentication();
    }
    wizard->goToStep(int(OnboardingStep::integrations));
    settle();
    // Fetched after goToStep(), since the wizard's current page is the one returned. The cast
    // gives null for another kind of page, and the ASSERT stops the test before it is used.
    auto *agents = qobject_cast<IntegrationsStepView *>(wizard->stepView());
    ASSERT_NE(agents, nullptr);
    agents->somethingElseButton()->click();
    check(QStringLiteral("manual-setup"));
    // Ten seconds in all bring up "Continue". Its fade needs no extra advance here, because
    // check() first settles for a second.
    for (int i = 0; i < 5; ++i)
        timers->advance(2s);
    check(QStringLiteral("manual-setup-continue"));

    window->closeQuietly();
    QCoreApplication::processEvents();

    // The completion step's terminal menu, open.
    CompletionStepView::Options stepOptions = options.completion;
    // The step stands alone here, in a plain local widget that owns it through the layout. Its
    // options offer two terminals, which gives the drop-down a real choice.
    QWidget holder;
    holder.resize(640, 560);
    auto *layout = new QVBoxLayout(&holder);
    auto *completion = new CompletionStepView(IntegrationChoice::codex, [] {}, stepOptions);
    layout->addWidget(completion);
    holder.show();
    QCoreApplication::processEvents();
    ASSERT_NE(completion->terminalDropdown(), nullptr);
    completion->terminalDropdown()->button()->click();
    ASSERT_TRUE(completion->terminalDropdown()->menu()->isOpen());
    QWidget *menu = completion->terminalDropdown()->menu()->panel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->grab().toImage().save(shotPath(QStringLiteral("wizard-terminal-menu"))));
    expectReadable(menu, QStringLiteral("wizard-terminal-menu"));
    // The menu is closed while the step that opened it still exists. Settling here as well as in
    // TearDown lets tool runs end while `holder` and `manager` are alive; both are gone by the
    // time TearDown runs.
    completion->terminalDropdown()->menu()->close();
    settleToolRuns();
}

} // namespace
} // namespace quellix
