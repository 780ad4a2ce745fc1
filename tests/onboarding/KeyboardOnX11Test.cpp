// The wizard without a mouse, on a real X server (ctest onboarding_x11): real key presses
// (xdotool) Tab and Shift+Tab through the agents step's buttons in reading order, a visible ring
// around the focused one, Space and Return pressing it, the manual setup and back, an agent's
// install and the completion step's terminal menu picked with the arrows.

#include "account/AuthManager.h"
#include "design/DesignTestSupport.h"
#include "design/TimerDelay.h"
#include "design/WindowFrame.h"
#include "integrations-ui/IntegrationsStepView.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations/IntegrationsTestSupport.h"
#include "onboarding/CompletionStepView.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingDropdown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace quellix {
namespace {

using namespace std::chrono_literals;

QCoro::Task<InstallOutcome> installedSoon(std::shared_ptr<int> runs)
{
    ++*runs;
    TimerDelay wait{TimerSource::system(), 50ms};
    co_await wait;
    co_return InstallOutcome::installed;
}

QCoro::Task<bool> nothingToRemove()
{
    co_return true;
}

bool key(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

void saveScreen(const QString &name)
{
    const QString dir = QStringLiteral(QUELLIX_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(dir + u'/' + name + QStringLiteral(".png"));
}

class WizardKeyboardOnX11 : public test::IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through ctest's onboarding_x11";
        OnboardingCoordinator::Options options;
        AgentActions actions;
        const auto installs = this->installs;
        actions.installClaudeCode = [installs] { return installedSoon(installs); };
        actions.installCodex = [installs] { return installedSoon(installs); };
        actions.installCursor = [installs] { return installedSoon(installs); };
        actions.uninstallClaudeCode = [] { return nothingToRemove(); };
        actions.uninstallCodex = [] { return nothingToRemove(); };
        actions.uninstallCursor = [] { return nothingToRemove(); };
        options.integrations.actions = actions;
        options.integrations.rolloutGate = [] { return false; };
        options.completion.installedTerminals = [] { return QList<TerminalApp>{TerminalApp::terminal, TerminalApp::kitty}; };
        options.completion.rolloutGate = [] { return false; };
        options.completion.launch = [this](QString, TerminalApp terminal) -> QCoro::Task<bool> {
            launched.append(terminal.displayName());
            return answer();
        };
        window = new WindowFrame(OnboardingCoordinator::windowSize, QString(), Qt::white);
        wizard = new OnboardingCoordinator(nullptr, [] {}, [this](UIMode) { ++completions; }, options);
        window->setContent(wizard);
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override
    {
        if (window) {
            window->onClosed = nullptr;
            window->closeQuietly();
        }
        QCoreApplication::processEvents();
        settleToolRuns();
        IntegrationsTest::TearDown();
    }
    // The terminal starts (nothing is copied, so no copy mark's reset outlives the test).
    static QCoro::Task<bool> answer() { co_return true; }

    QAbstractButton *focused() const { return qobject_cast<QAbstractButton *>(QApplication::focusWidget()); }
    QString focusedName() const
    {
        QAbstractButton *button = focused();
        return button ? button->accessibleName() : QStringLiteral("(nothing)");
    }
    // Presses the keys and waits until the focus settles on `expected`.
    bool press(const QString &keys, const QString &expected)
    {
        return key(keys) && QTest::qWaitFor([&] { return focusedName() == expected; }, 120000);
    }
    IntegrationsStepView *agents() const { return qobject_cast<IntegrationsStepView *>(wizard->stepView()); }

    QPointer<WindowFrame> window;
    OnboardingCoordinator *wizard = nullptr;
    std::shared_ptr<int> installs = std::make_shared<int>(0);
    QStringList launched;
    int completions = 0;
};

TEST_F(WizardKeyboardOnX11, TheAgentsStepIsUsableWithTheKeyboardAlone)
{
    wizard->goToStep(int(OnboardingStep::integrations));
    ASSERT_NE(agents(), nullptr);
    QTest::qWait(400);  // the step fades in

    // Tab visits the buttons top to bottom: the three cards, "Using something else?", then the
    // footer's "Skip for now", and comes round again; Shift+Tab goes back.
    const QStringList order{QStringLiteral("Install Claude Code"), QStringLiteral("Install Codex"),
                            QStringLiteral("Install Cursor"), QStringLiteral("Using something else?"),
                            QStringLiteral("Skip for now")};
    for (const QString &name : order)
        ASSERT_TRUE(press(QStringLiteral("Tab"), name)) << "expected " << name.toStdString() << ", focus on "
                                                       << focusedName().toStdString();
    ASSERT_TRUE(press(QStringLiteral("Tab"), order.first())) << focusedName().toStdString();
    ASSERT_TRUE(press(QStringLiteral("shift+Tab"), order.last())) << focusedName().toStdString();

    // The focused button shows a ring around it.
    ASSERT_TRUE(press(QStringLiteral("shift+Tab"), QStringLiteral("Using something else?")));
    QWidget *ring = window->focusRing();
    ASSERT_TRUE(ring->isVisible());
    const QRect button(focused()->mapTo(window, QPoint(0, 0)), focused()->size());
    QTest::qWait(100);
    saveScreen(QStringLiteral("keyboard-focus-ring"));
    const QImage shot = window->grab().toImage();
    const QColor ringColor = shot.pixelColor(button.center().x(), button.top() - 2);
    EXPECT_LT(ringColor.red(), 200) << "no ring drawn above the focused button";

    // Space presses it: the manual setup, with "Back" in the footer.
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agents()->showManualSetup(); }, 120000));
    EXPECT_FALSE(ring->isVisible()) << "the pressed button went with its page";
    QTest::qWait(400);
    ASSERT_TRUE(press(QStringLiteral("Tab"), ManualMCPSetupView::configJSON()));
    ASSERT_TRUE(press(QStringLiteral("Tab"), ManualMCPSetupView::setupCommand()));
    ASSERT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("Back")));
    // Return presses the focused button ("Back"), not the page's default action.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agents()->showManualSetup(); }, 120000));
    QTest::qWait(400);

    // An agent installed from the keyboard moves the wizard on.
    ASSERT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("Install Claude Code")));
    ASSERT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("Install Codex")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->currentStep() == OnboardingStep::completion; }, 120000));
    EXPECT_EQ(*installs, 1);
    EXPECT_EQ(wizard->integrationChoice(), IntegrationChoice::codex);

    // The completion step: its terminal menu opens with Space and picks with the arrows.
    QTest::qWait(400);
    ASSERT_TRUE(press(QStringLiteral("Tab"), QStringLiteral("Finish setup in Codex")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    auto *completion = qobject_cast<CompletionStepView *>(wizard->stepView());
    ASSERT_NE(completion, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completion->terminalDropdown()->menu()->isOpen(); }, 120000));
    QTest::qWait(200);
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    QTest::qWait(100);
    saveScreen(QStringLiteral("keyboard-terminal-menu"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.isEmpty(); }, 120000));
    EXPECT_EQ(launched, QStringList{QStringLiteral("kitty")});
    EXPECT_FALSE(completion->terminalDropdown()->menu()->isOpen());
}

} // namespace
} // namespace quellix
