/*
 * Runs the setup wizard in a window of fixed size: it builds the view for the current step, moves
 * between steps and reports the end. The step views and the indicator lead to setStep(), which
 * changes the state first and then replaces the view, updates the footer and fades the hero
 * animation. The hero is one widget laid over the steps and kept for the wizard's whole life.
 * Endings go through guardedCompletion(), because a skip and a detected agent may both arrive.
 */
#include "onboarding/OnboardingCoordinator.h"

#include "account/AuthManager.h"
#include "base/AnalyticsEvents.h"
#include "base/Constants.h"
#include "design/ButtonStyles.h"
#include "design/OnboardingStepIndicator.h"
#include "design/PageTransitionEffect.h"
#include "design/Typography.h"
#include "onboarding/AnimationView.h"
#include "onboarding/AuthenticateStepView.h"
#include "onboarding/WelcomeStepView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace quellix {

namespace {

constexpr int kFooterInset = 24;

StyledButton *ghostButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new StyledButton(ButtonStyle::ghostText, title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    button->setColorScheme(ColorScheme::light);
    button->setFont(interFont(12, FontWeight::regular));
    return button;
}

} // namespace

// Turns an index into a step only if it is 0 to 3; -1 or 4 gives nothing instead of an enum value
// without a name.
std::optional<OnboardingStep> OnboardingSteps::fromRawValue(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return OnboardingStep(raw);
}

OnboardingCoordinator::OnboardingCoordinator(QPointer<AuthManager> authManager, std::function<void()> onAuthenticated,
                                             std::function<void(UIMode)> onComplete, Options options, QWidget *parent)
    : QWidget(parent), m_authManager(std::move(authManager)), m_onAuthenticated(std::move(onAuthenticated)),
      m_onComplete(std::move(onComplete)), m_options(std::move(options)),
      m_log(LoggerFactory::logger(QStringLiteral("onboarding"))), m_heroAnimation(m_options.timers),
      m_stepAnimation(m_options.timers)
{
    setObjectName(QStringLiteral("onboardingCoordinator"));
    setFixedSize(windowSize);
    // Steps without timers of their own get the wizard's, so that everything runs on the same
    // source.
    if (!m_options.integrations.timers)
        m_options.integrations.timers = m_options.timers;
    if (!m_options.completion.timers)
        m_options.completion.timers = m_options.timers;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Constants::Onboarding::backgroundColor());
    setPalette(palette);
    setAutoFillBackground(true);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("onboardingFooter"));
    m_indicator = new OnboardingStepIndicator(int(m_currentStep), 4, m_footer);
    connect(m_indicator, &OnboardingStepIndicator::stepTapped, this, &OnboardingCoordinator::goToStep);
    m_back = ghostButton(QStringLiteral("Back"), QStringLiteral("onboardingBack"), m_footer);
    // Back leaves the manual setup within the integrations step; it does not go to the previous
    // step.
    connect(m_back, &QAbstractButton::clicked, this, [this] { setShowManualSetup(false); });
    m_skip = ghostButton(QStringLiteral("Skip for now"), QStringLiteral("onboardingSkip"), m_footer);
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (m_currentStep == OnboardingStep::integrations)
            skipIntegrations();
        else if (m_currentStep == OnboardingStep::completion)
            // Through the guard: a detection already under way must not end the wizard again.
            guardedCompletion();
    });

    m_hero = new AnimationView(QStringLiteral("onboarding-hero"), QSize(windowSize.width(), WelcomeStepView::heroBandHeight),
                               this, m_options.timers, m_options.clock);
    m_heroEffect = new QGraphicsOpacityEffect(m_hero);
    m_heroEffect->setOpacity(1);
    m_hero->setGraphicsEffect(m_heroEffect);

    // The order counts: buildStep() reads the footer's top edge, so the footer must exist. That
    // edge is still 0 here, and the first step gets its real height only from layoutChildren().
    buildStep();
    refreshFooter();
    layoutChildren();
}

OnboardingCoordinator::~OnboardingCoordinator() = default;

void OnboardingCoordinator::showEvent(QShowEvent *event)
{
    // A window can be shown many times, but the start is tracked only the first time.
    if (!m_started) {
        m_started = true;
        m_log.track(OnboardingWizardStarted());
    }
    QWidget::showEvent(event);
}

void OnboardingCoordinator::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void OnboardingCoordinator::layoutChildren()
{
    const int buttonHeight = std::max(m_back->sizeHint().height(), m_skip->sizeHint().height());
    // With a height of 600 and buttons 28 high, the footer starts at 600 - 24 - 28 = 548. The step
    // view ends there, and the footer's children are placed relative to it.
    const int footerTop = height() - kFooterInset - buttonHeight;
    m_footer->setGeometry(0, footerTop, width(), buttonHeight);
    const QSize dots = m_indicator->sizeHint();
    m_indicator->setGeometry((width() - dots.width()) / 2, (buttonHeight - dots.height()) / 2, dots.width(),
                             dots.height());
    m_back->setGeometry(kFooterInset, 0, m_back->sizeHint().width(), buttonHeight);
    const int skipWidth = m_skip->sizeHint().width();
    m_skip->setGeometry(width() - kFooterInset - skipWidth, 0, skipWidth, buttonHeight);
    if (m_stepView)
        m_stepView->setGeometry(0, 0, width(), footerTop);
    m_hero->setGeometry(0, 0, width(), WelcomeStepView::heroBandHeight);
    m_hero->raise();
}

void OnboardingCoordinator::buildStep()
{
    QWidget *view = nullptr;
    switch (m_currentStep) {
    case OnboardingStep::welcome: view = new WelcomeStepView([this] { goToNextStep(); }); break;
    case OnboardingStep::authenticate: {
        // The callback below captures this weak pointer, as the manager may be gone when the
        // button is clicked.
        QPointer<AuthManager> manager = m_authManager;
        view = new AuthenticateStepView(
            manager,
            [this] {
                // Only the step on screen moves the wizard (a replaced one may not be gone yet).
                if (m_currentStep != OnboardingStep::authenticate)
                    return;
                if (m_onAuthenticated) {
                    const std::function<void()> report = m_onAuthenticated;
                    report();
                }
                goToNextStep();
            },
            [manager] {
                if (manager)
                    manager->authenticate();
            },
            {}, nullptr, m_options.timers);
        break;
    }
    case OnboardingStep::integrations: {
        auto *list = new IntegrationsStepView(
            IntegrationsStepConfig::onboarding(),
            [this](IntegrationChoice choice) {
                // An install that ends after the user went elsewhere moves nothing.
                if (m_currentStep != OnboardingStep::integrations)
                    return;
                // Stored before the move, because goToNextStep() builds the completion step from
                // it at once.
                m_integrationChoice = choice;
                goToNextStep();
            },
            [this] { guardedCompletion(); }, m_options.integrations);
        // The list can switch to manual setup by itself, and the footer's Back button has to
        // follow.
        connect(list, &IntegrationsStepView::showManualSetupChanged, this, [this](bool show) {
            m_showManualSetup = show;
            refreshFooter();
        });
        view = list;
        break;
    }
    case OnboardingStep::completion:
        view = new CompletionStepView(m_integrationChoice, [this] { guardedCompletion(); }, m_options.completion);
        break;
    }
    // The old step goes on a later turn: this often runs inside one of its own handlers.
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
    }
    m_stepView = view;
    view->setParent(this);
    view->setGeometry(0, 0, width(), m_footer->geometry().top());
    // The new step fades in, growing from 95 % about its top edge.
    auto *effect = new PageTransitionEffect(view);
    // Set before the view is shown, so that it does not flash up at full size and opacity.
    effect->setState(0.95, 0);
    view->setGraphicsEffect(effect);
    // Changing the parent hides a widget, so the view needs an explicit show().
    view->show();
    // Goes beneath the footer and the hero, which are siblings and would otherwise be covered by
    // the newer view.
    view->lower();
    // The effect dies with its view, while the animation belongs to the wizard, hence the weak
    // pointer. Halfway through, at t = 0.5, the view is at scale 0.975 and opacity 0.5.
    QPointer<PageTransitionEffect> weakEffect(effect);
    m_stepAnimation.start(stepTransition, QEasingCurve::InOutQuad, [weakEffect](double t) {
        if (weakEffect)
            weakEffect->setState(0.95 + 0.05 * t, t);
    });
}

// Choosing the current step again does nothing, so its view and what was entered there survive.
// m_currentStep changes before the rebuild, since buildStep() reads it and late callbacks of the
// old view compare against it.
void OnboardingCoordinator::setStep(OnboardingStep step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    m_showManualSetup = false;
    buildStep();
    refreshFooter();
    fadeHero();
}

void OnboardingCoordinator::goToNextStep()
{
    // Completion is step 3 and has no successor; the last move is from 2 to 3.
    if (int(m_currentStep) <= 2)
        setStep(OnboardingStep(int(m_currentStep) + 1));
}

void OnboardingCoordinator::goToStep(int index)
{
    if (const std::optional<OnboardingStep> step = OnboardingSteps::fromRawValue(index))
        setStep(*step);
}

void OnboardingCoordinator::guardedCompletion()
{
    if (m_hasCompleted)
        return;
    // Set before the callback runs, so a second call from inside it is stopped as well.
    m_hasCompleted = true;
    if (m_onComplete) {
        const std::function<void(UIMode)> complete = m_onComplete;
        complete(defaultUIMode);
    }
}

// Ends the wizard straight from the integrations step, without showing the completion step.
void OnboardingCoordinator::skipIntegrations()
{
    m_integrationChoice = IntegrationChoice::skipped;
    m_log.track(IntegrationSkipped());
    guardedCompletion();
}

void OnboardingCoordinator::setShowManualSetup(bool show)
{
    // The cast gives null for any other step's view, and then only the flag and the footer change.
    if (auto *list = qobject_cast<IntegrationsStepView *>(m_stepView))
        list->setShowManualSetup(show);
    m_showManualSetup = show;
    refreshFooter();
}

void OnboardingCoordinator::refreshFooter()
{
    m_indicator->setCurrentStep(int(m_currentStep));
    m_back->setVisible(m_currentStep == OnboardingStep::integrations && m_showManualSetup);
    m_skip->setVisible(m_currentStep == OnboardingStep::integrations || m_currentStep == OnboardingStep::completion);
}

// Fades from the present opacity, not from a fixed end, so turning round in mid-fade causes no
// jump. From 0.4 towards 1, t = 0.5 gives 0.4 + 0.6 x 0.5 = 0.7.
void OnboardingCoordinator::fadeHero()
{
    const qreal target = m_currentStep == OnboardingStep::welcome ? 1.0 : 0.0;
    // Must be visible before fading in; when fading out it is hidden only at the end.
    if (target > 0)
        m_hero->show();
    const qreal from = m_heroOpacity;
    // Moving between two later steps goes from 0 to 0 and needs no fade.
    if (qFuzzyCompare(from, target)) {
        m_hero->setVisible(target > 0);
        return;
    }
    m_heroAnimation.start(
        heroFade, QEasingCurve::InOutQuad,
        [this, from, target](double t) {
            m_heroOpacity = from + (target - from) * t;
            m_heroEffect->setOpacity(m_heroOpacity);
        },
        [this, target] {
            // Hidden, the animation stops playing.
            if (target <= 0)
                m_hero->hide();
        });
}

} // namespace quellix
