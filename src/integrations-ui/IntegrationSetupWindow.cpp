#include "integrations-ui/IntegrationSetupWindow.h"

#include "base/Constants.h"
#include "design/ButtonStyles.h"
#include "design/OnboardingButton.h"
#include "design/Typography.h"
#include "design/WindowFrame.h"
#include "integrations/IntegrationState.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quellix {

namespace {

struct WindowState {
    QPointer<WindowFrame> window;  // present exactly while the window is open
    std::function<void()> onDismissCallback;
    QPointer<IntegrationState> integrationStateRef;
    IntegrationSetupWindow::Environment environment;
    bool opening = false;  // the window waits for the detection it opens with
};

WindowState &state()
{
    static WindowState s;
    return s;
}

// Detection runs off the main thread: `then` runs once the detection started here (or one
// already running) has published, or at once without a state.
void afterDetection(IntegrationState *integrationState, std::function<void()> then)
{
    if (!integrationState) {
        then();
        return;
    }
    QObject::connect(integrationState, &IntegrationState::refreshed, integrationState, std::move(then),
                     Qt::SingleShotConnection);
    integrationState->refresh();
}

// The window's content: the agent list for settings use, "I'm all set" under it, and "Back"
// at the bottom leading corner while the manual setup shows.
class IntegrationSetupView final : public QWidget {
public:
    IntegrationSetupView(const IntegrationsStepConfig &config, std::function<void()> onDone,
                         const IntegrationsStepView::Options &options)
    {
        setObjectName(QStringLiteral("integrationSetupView"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *list = new IntegrationsStepView(config, [](IntegrationChoice) {}, {}, options);
        layout->addWidget(list, 1);
        auto *done = new OnboardingSecondaryButton(QStringLiteral("I'm all set"), nullptr, options.timers);
        done->setObjectName(QStringLiteral("integrationsDone"));
        QSizePolicy keep = done->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        done->setSizePolicy(keep);
        connect(done, &QAbstractButton::clicked, this, [onDone] { onDone(); });
        layout->addWidget(done, 0, Qt::AlignHCenter);

        auto *back = new StyledButton(ButtonStyle::ghostText, QStringLiteral("Back"), this);
        back->setObjectName(QStringLiteral("integrationsBack"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setColorScheme(ColorScheme::light);
        back->setFont(interFont(12, FontWeight::regular));
        back->hide();
        connect(back, &QAbstractButton::clicked, list, [list] { list->setShowManualSetup(false); });
        connect(list, &IntegrationsStepView::showManualSetupChanged, this, [this, done, back](bool manual) {
            // "I'm all set" keeps its place and fades out while the manual setup shows.
            done->setPresent(!manual);
            back->setVisible(manual);
            placeBack();
        });
        m_back = back;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        placeBack();
        QWidget::resizeEvent(event);
    }

private:
    void placeBack()
    {
        m_back->adjustSize();
        m_back->move(24, height() - 24 - m_back->height());
        m_back->raise();
    }
    QWidget *m_back = nullptr;
};

} // namespace

void IntegrationSetupWindow::setEnvironment(Environment environment)
{
    state().environment = std::move(environment);
}

bool IntegrationSetupWindow::isOpen()
{
    return state().window != nullptr;
}

bool IntegrationSetupWindow::bringToFront()
{
    WindowState &s = state();
    if (!s.window)
        return false;
    s.window->bringToFront();
    if (s.environment.activateApp)
        s.environment.activateApp();
    return true;
}

WindowFrame *IntegrationSetupWindow::window()
{
    return state().window;
}

void IntegrationSetupWindow::show(IntegrationState *integrationState, std::function<void()> onDismiss)
{
    WindowState &s = state();
    // 1. One window: a second opener only brings it forward.
    if (s.window || s.opening) {
        if (s.window)
            s.window->bringToFront();
        if (s.environment.activateApp)
            s.environment.activateApp();
        return;
    }
    // 2-3.
    s.onDismissCallback = std::move(onDismiss);
    s.integrationStateRef = integrationState;
    if (s.environment.setRegularActivationPolicy)
        s.environment.setRegularActivationPolicy(true);
    // 4. The window opens on the state the detection finds now.
    s.opening = true;
    afterDetection(integrationState, [] {
        WindowState &s = state();
        if (!s.opening)
            return;
        s.opening = false;
        const IntegrationsStepConfig config = s.integrationStateRef
                                                  ? IntegrationsStepConfig::settings(*s.integrationStateRef)
                                                  : IntegrationsStepConfig{};
        // 5-8.
        auto *window = new WindowFrame(QSize(640, 640), QStringLiteral("Manage integrations"),
                                       Constants::Onboarding::backgroundColor());
        window->setObjectName(QStringLiteral("integrationSetupWindow"));
        window->setContent(new IntegrationSetupView(config, [] { dismiss(); }, s.environment.listOptions));
        window->onClosed = [] { windowDidClose(); };
        s.window = window;
        window->present();
        if (s.environment.activateApp)
            s.environment.activateApp();
    });
}

void IntegrationSetupWindow::dismiss()
{
    WindowState &s = state();
    if (!s.window)
        return;
    WindowFrame *window = s.window;
    s.window = nullptr;
    // Its close notice finds the window already gone and does nothing more.
    window->closeQuietly();
    finish();
}

void IntegrationSetupWindow::windowDidClose()
{
    WindowState &s = state();
    if (!s.window)
        return;
    s.window = nullptr;
    finish();
}

void IntegrationSetupWindow::finish()
{
    WindowState &s = state();
    if (s.environment.setRegularActivationPolicy)
        s.environment.setRegularActivationPolicy(false);
    // The opener's action runs once, on the state detected after the window closed.
    std::function<void()> callback = std::exchange(s.onDismissCallback, nullptr);
    IntegrationState *integrationState = std::exchange(s.integrationStateRef, nullptr);
    afterDetection(integrationState, [callback = std::move(callback)] {
        if (callback)
            callback();
    });
}

} // namespace quellix
