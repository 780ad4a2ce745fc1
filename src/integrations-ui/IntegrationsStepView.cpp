#include "integrations-ui/IntegrationsStepView.h"

#include "base/AnalyticsEvents.h"
#include "design/ButtonStyles.h"
#include "design/Motion.h"
#include "design/OnboardingHeaderIcon.h"
#include "design/PageTransitionEffect.h"
#include "design/StyledLabel.h"
#include "design/Tokens.h"
#include "design/Typography.h"
#include "integrations-ui/ManualMCPSetupView.h"
#include "integrations/IntegrationConfig.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quellix {

namespace {
constexpr int kCardsWidth = 400;
} // namespace

QString IntegrationsStepView::description(IntegrationChoice agent)
{
    if (agent == IntegrationChoice::cursor)
        return QStringLiteral("Installs the MCP and opens the Quellix plugin page in Cursor");
    return QStringLiteral("Installs the MCP and Quellix plugin");
}

IntegrationsStepView::IntegrationsStepView(IntegrationsStepConfig config,
                                           std::function<void(IntegrationChoice)> onIntegrationInstalled,
                                           std::function<void()> onManualSetupComplete, Options options,
                                           QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_onIntegrationInstalled(std::move(onIntegrationInstalled)),
      m_onManualSetupComplete(std::move(onManualSetupComplete)), m_options(std::move(options)),
      m_log(LoggerFactory::logger(QStringLiteral("onboarding"))),
      m_claudeCodeInstalled(m_config.initialClaudeCodeInstalled), m_cursorInstalled(m_config.initialCursorInstalled),
      m_codexInstalled(m_config.initialCodexInstalled), m_pageMotion(m_options.timers ? m_options.timers : TimerSource::system())
{
    setObjectName(QStringLiteral("integrationsStep"));
    if (!m_options.rolloutGate)
        m_options.rolloutGate = [] { return IntegrationConfig::enabled(); };
    if (!m_options.timers)
        m_options.timers = TimerSource::system();
    m_installsPlugin = m_options.rolloutGate();

    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_cardsPage = new QWidget;
    m_cardsPage->setObjectName(QStringLiteral("integrationCards"));
    m_cardsPage->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_cardsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new OnboardingHeaderIcon(OnboardingHeaderIcon::image(QStringLiteral("integration"))), 0,
                      Qt::AlignHCenter);
    layout->addWidget(new StyledLabel(m_config.title, onboardingTitle(ColorScheme::light), StyledLabel::Format::plain,
                                      Qt::AlignHCenter),
                      0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto *subtitle = new StyledLabel(m_config.subtitle,
                                     interStyle(14, FontWeight::regular, ColorToken::contentSecondary, ColorScheme::light, 3),
                                     StyledLabel::Format::markdown, Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("integrationsSubtitle"));
    subtitle->setLinkColor(Tokens::color(ColorToken::contentLink, ColorScheme::light));
    auto *subtitleRow = new QWidget;
    auto *subtitleLayout = new QHBoxLayout(subtitleRow);
    subtitleLayout->setContentsMargins(40, 0, 40, 0);
    subtitleLayout->addWidget(subtitle);
    layout->addWidget(subtitleRow);
    layout->addSpacing(32);

    const IntegrationOptionCard::Options cardOptions{m_options.timers, m_options.clock};
    auto makeCard = [&](IntegrationChoice agent, const QString &title, const QString &icon, bool installed) {
        return new IntegrationOptionCard(title, description(agent), icon, installed, installAction(agent),
                                         m_config.allowsUninstall ? uninstallAction(agent)
                                                                  : IntegrationOptionCard::UninstallAction(),
                                         cardOptions);
    };
    m_claudeCard = makeCard(IntegrationChoice::claudeCode, QStringLiteral("Claude Code"), QStringLiteral("claude-code"),
                            m_claudeCodeInstalled);
    m_codexCard = makeCard(IntegrationChoice::codex, QStringLiteral("Codex"), QStringLiteral("codex"), m_codexInstalled);
    m_cursorCard =
        makeCard(IntegrationChoice::cursor, QStringLiteral("Cursor"), QStringLiteral("cursor"), m_cursorInstalled);
    auto *cards = new QWidget;
    cards->setFixedWidth(kCardsWidth);
    auto *cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(4);
    for (IntegrationOptionCard *card : {m_claudeCard, m_codexCard, m_cursorCard})
        cardsLayout->addWidget(card);
    layout->addWidget(cards, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto *somethingElse = new StyledButton(ButtonStyle::ghostText, QStringLiteral("Using something else?"));
    somethingElse->setObjectName(QStringLiteral("usingSomethingElse"));
    somethingElse->setAccessibleName(somethingElse->text());
    somethingElse->setColorScheme(ColorScheme::light);
    somethingElse->setFont(interFont(12, FontWeight::regular));
    connect(somethingElse, &QAbstractButton::clicked, this, [this] {
        m_log.track(ManualMCPSetupViewed());
        setShowManualSetup(true);
    });
    m_somethingElse = somethingElse;
    layout->addWidget(somethingElse, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    stack->addWidget(m_cardsPage);
    refreshDescriptions();
}

IntegrationsStepView::~IntegrationsStepView()
{
    stopGatePoll();
}

IntegrationOptionCard *IntegrationsStepView::card(IntegrationChoice agent) const
{
    switch (agent) {
    case IntegrationChoice::claudeCode: return m_claudeCard;
    case IntegrationChoice::codex: return m_codexCard;
    case IntegrationChoice::cursor: return m_cursorCard;
    case IntegrationChoice::skipped: return nullptr;
    }
    return nullptr;
}

bool IntegrationsStepView::isInstalled(IntegrationChoice agent) const
{
    switch (agent) {
    case IntegrationChoice::claudeCode: return m_claudeCodeInstalled;
    case IntegrationChoice::codex: return m_codexInstalled;
    case IntegrationChoice::cursor: return m_cursorInstalled;
    case IntegrationChoice::skipped: return false;
    }
    return false;
}

void IntegrationsStepView::setInstalled(IntegrationChoice agent, bool installed)
{
    switch (agent) {
    case IntegrationChoice::claudeCode: m_claudeCodeInstalled = installed; break;
    case IntegrationChoice::codex: m_codexInstalled = installed; break;
    case IntegrationChoice::cursor: m_cursorInstalled = installed; break;
    case IntegrationChoice::skipped: return;
    }
    if (IntegrationOptionCard *c = card(agent))
        c->setInstalled(installed);
}

IntegrationOptionCard::InstallAction IntegrationsStepView::installAction(IntegrationChoice agent)
{
    AgentActions::Install install = agent == IntegrationChoice::claudeCode ? m_options.actions.installClaudeCode
                                    : agent == IntegrationChoice::codex    ? m_options.actions.installCodex
                                                                           : m_options.actions.installCursor;
    QPointer<IntegrationsStepView> self(this);
    return [self, agent, install] { return runInstall(self, agent, install); };
}

QCoro::Task<InstallOutcome> IntegrationsStepView::runInstall(QPointer<IntegrationsStepView> self,
                                                             IntegrationChoice agent, AgentActions::Install install)
{
    QCoro::Task<InstallOutcome> run = install();
    const InstallOutcome outcome = co_await run;
    if (outcome == InstallOutcome::installed && self) {
        self->setInstalled(agent, true);
        if (self->m_onIntegrationInstalled) {
            const std::function<void(IntegrationChoice)> report = self->m_onIntegrationInstalled;
            report(agent);
        }
    }
    co_return outcome;
}

IntegrationOptionCard::UninstallAction IntegrationsStepView::uninstallAction(IntegrationChoice agent)
{
    QPointer<IntegrationsStepView> self(this);
    const AgentActions actions = m_options.actions;
    return [self, agent, actions] { return runUninstall(self, agent, actions); };
}

QCoro::Task<bool> IntegrationsStepView::runUninstall(QPointer<IntegrationsStepView> self, IntegrationChoice agent,
                                                     AgentActions actions)
{
    const AgentActions::Uninstall uninstall = agent == IntegrationChoice::claudeCode ? actions.uninstallClaudeCode
                                              : agent == IntegrationChoice::codex    ? actions.uninstallCodex
                                                                                     : actions.uninstallCursor;
    QCoro::Task<bool> run = uninstall();
    const bool removed = co_await run;
    // A removal that left a file alone leaves the agent as it was: the card offers it again.
    if (removed && self)
        self->setInstalled(agent, false);
    co_return removed;
}

void IntegrationsStepView::setShowManualSetup(bool show)
{
    if (show == m_showManualSetup)
        return;
    m_showManualSetup = show;
    auto *stack = static_cast<QStackedLayout *>(layout());
    if (show) {
        m_manual = new ManualMCPSetupView({}, m_onManualSetupComplete, nullptr, m_options.timers);
        stack->addWidget(m_manual);
        stack->setCurrentWidget(m_manual);
    } else {
        stack->setCurrentWidget(m_cardsPage);
        if (m_manual) {
            // Its poll stops with it; a later visit starts afresh.
            m_manual->hide();
            stack->removeWidget(m_manual);
            m_manual->deleteLater();
            m_manual = nullptr;
        }
    }
    // The manual page slides in from the trailing edge, the cards from the leading one, each
    // fading in.
    slideIn(show ? static_cast<QWidget *>(m_manual) : m_cardsPage, show ? 1 : -1);
    emit showManualSetupChanged(show);
}

void IntegrationsStepView::slideIn(QWidget *page, int fromSide)
{
    if (!page)
        return;
    auto *effect = new PageTransitionEffect(page);
    const double distance = fromSide * double(std::max(width(), 1));
    effect->setState(1, 0);
    effect->setHorizontalOffset(distance);
    page->setGraphicsEffect(effect);
    const QPointer<PageTransitionEffect> weakEffect(effect);
    const QPointer<QWidget> weakPage(page);
    const Motion motion = Motion::standardEaseInOut();
    m_pageMotion.start(
        motion.duration, motion.curve,
        [weakEffect, distance](double t) {
            if (!weakEffect)
                return;
            weakEffect->setHorizontalOffset(distance * (1 - t));
            weakEffect->setState(1, std::clamp(t, 0.0, 1.0));
        },
        [weakPage, weakEffect] {
            // At rest the page draws without the effect.
            if (weakPage && weakEffect && weakPage->graphicsEffect() == weakEffect)
                weakPage->setGraphicsEffect(nullptr);
        });
}

double IntegrationsStepView::pageSlideOffset(QWidget *page)
{
    auto *effect = page ? qobject_cast<PageTransitionEffect *>(page->graphicsEffect()) : nullptr;
    return effect ? effect->horizontalOffset() : 0;
}

double IntegrationsStepView::pageOpacity(QWidget *page)
{
    auto *effect = page ? qobject_cast<PageTransitionEffect *>(page->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1;
}

void IntegrationsStepView::refreshDescriptions()
{
    for (IntegrationChoice agent : {IntegrationChoice::claudeCode, IntegrationChoice::codex, IntegrationChoice::cursor})
        card(agent)->setDescription(m_installsPlugin ? description(agent) : mcpOnly());
}

void IntegrationsStepView::readGate()
{
    const bool gate = m_options.rolloutGate();
    if (gate == m_installsPlugin)
        return;
    m_installsPlugin = gate;
    refreshDescriptions();
}

void IntegrationsStepView::startGatePoll()
{
    if (m_gateTick)
        return;
    QPointer<IntegrationsStepView> self(this);
    m_gateTick = m_options.timers->singleShot(gatePollInterval, [self] {
        if (!self || !self->m_gateTick)
            return;
        self->m_gateTick.reset();
        self->startGatePoll();
        self->readGate();
    });
}

void IntegrationsStepView::stopGatePoll()
{
    if (m_gateTick) {
        m_gateTick->cancel();
        m_gateTick.reset();
    }
}

bool IntegrationsStepView::eventFilter(QObject *watched, QEvent *event)
{
    // The gate is read only while the cards are on screen.
    if (watched == m_cardsPage) {
        if (event->type() == QEvent::Show)
            startGatePoll();
        else if (event->type() == QEvent::Hide)
            stopGatePoll();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quellix
