#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "base/UIMode.h"
#include "design/FrameAnimation.h"
#include "integrations-ui/IntegrationChoice.h"
#include "integrations-ui/IntegrationsStepView.h"
#include "onboarding/CompletionStepView.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace quellix {

class AnimationView;
class AuthManager;
class OnboardingStepIndicator;

// The wizard's four steps, in order.
enum class OnboardingStep { welcome = 0, authenticate = 1, integrations = 2, completion = 3 };

namespace OnboardingSteps {
// The step with this raw value; none outside 0-3.
std::optional<OnboardingStep> fromRawValue(int raw);
} // namespace OnboardingSteps

// What the wizard takes from its window (OnboardingCoordinator::Options); the steps inherit its
// timers unless given their own.
struct OnboardingCoordinatorOptions {
    std::shared_ptr<TimerSource> timers = TimerSource::system();
    IntegrationsStepView::Options integrations;
    CompletionStepView::Options completion;
    // The hero animation's clock (the steady clock when empty).
    std::function<std::chrono::milliseconds()> clock;
};

// The first-run wizard, the whole content of its 640 x 640 window: welcome, sign-in, agents and
// completion, with the step dots, "Back" and "Skip for now" in the footer and the looping hero
// animation over the welcome step. It tells its host when sign-in succeeded (`onAuthenticated`,
// before it moves on) and when it ends (`onComplete`, always with the notch mode). However the
// wizard ends (skip, the manual setup, the completion step, an agent detected twice), it ends
// exactly once. Each step is built afresh whenever it is shown. Light scheme; main thread only.
class OnboardingCoordinator : public QWidget {
    Q_OBJECT
public:
    using Options = OnboardingCoordinatorOptions;
    static constexpr QSize windowSize{640, 640};
    static constexpr UIMode defaultUIMode = UIMode::notch;
    static constexpr std::chrono::milliseconds heroFade{300};
    static constexpr std::chrono::milliseconds stepTransition{350};

    OnboardingCoordinator(QPointer<AuthManager> authManager, std::function<void()> onAuthenticated,
                          std::function<void(UIMode)> onComplete, Options options = {}, QWidget *parent = nullptr);
    ~OnboardingCoordinator() override;

    OnboardingStep currentStep() const { return m_currentStep; }
    bool hasCompleted() const { return m_hasCompleted; }
    IntegrationChoice integrationChoice() const { return m_integrationChoice; }
    bool showManualSetup() const { return m_showManualSetup; }

    void goToNextStep();
    // From the step dots: only an existing step; the dots report earlier steps only.
    void goToStep(int index);
    void skipIntegrations();

    // What is on screen (for tests and the window).
    QWidget *stepView() const { return m_stepView; }
    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *skipButton() const { return m_skip; }
    OnboardingStepIndicator *stepIndicator() const { return m_indicator; }
    AnimationView *heroAnimation() const { return m_hero; }
    qreal heroOpacity() const { return m_heroOpacity; }

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void setStep(OnboardingStep step);
    void buildStep();
    void guardedCompletion();
    void setShowManualSetup(bool show);
    void refreshFooter();
    void fadeHero();
    void layoutChildren();

    QPointer<AuthManager> m_authManager;
    std::function<void()> m_onAuthenticated;
    std::function<void(UIMode)> m_onComplete;
    Options m_options;
    OLogger m_log;
    OnboardingStep m_currentStep = OnboardingStep::welcome;
    bool m_hasCompleted = false;
    IntegrationChoice m_integrationChoice = IntegrationChoice::skipped;
    bool m_showManualSetup = false;
    bool m_started = false;
    QWidget *m_stepView = nullptr;
    QWidget *m_footer = nullptr;
    OnboardingStepIndicator *m_indicator = nullptr;
    QAbstractButton *m_back = nullptr;
    QAbstractButton *m_skip = nullptr;
    AnimationView *m_hero = nullptr;
    QGraphicsOpacityEffect *m_heroEffect = nullptr;
    qreal m_heroOpacity = 1;
    FrameAnimation m_heroAnimation;
    FrameAnimation m_stepAnimation;
};

} // namespace quellix
