#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "design/FrameAnimation.h"
#include "integrations-ui/AgentActions.h"
#include "integrations-ui/IntegrationChoice.h"
#include "integrations-ui/IntegrationOptionCard.h"
#include "integrations-ui/IntegrationsStepConfig.h"
#include "integrations-ui/ManualMCPSetupView.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace quellix {

// What the agent list takes from its host (IntegrationsStepView::Options).
struct IntegrationsStepViewOptions {
    AgentActions actions = AgentActions::production();
    // The system's timers when empty (a host may hand down its own).
    std::shared_ptr<TimerSource> timers;
    IntegrationOptionCard::Clock clock;
    // The plugin rollout gate (IntegrationConfig::enabled when empty).
    std::function<bool()> rolloutGate;
};

// The agent list: three cards (Claude Code, Codex, Cursor) that run the agents' installers,
// and "Using something else?" for the manual setup. Two hosts show it (the first-run wizard and
// the "Manage integrations" window), differing in the config and the callbacks. Whether the
// manual setup shows is the host's flag, lent through `setShowManualSetup` and
// `showManualSetupChanged`; the manual page is built when shown and goes when left. While the
// cards show, the plugin rollout gate is read every 2 s and the descriptions follow it.
class IntegrationsStepView : public QWidget {
    Q_OBJECT
public:
    using Options = IntegrationsStepViewOptions;
    static constexpr std::chrono::milliseconds gatePollInterval{2000};

    IntegrationsStepView(IntegrationsStepConfig config, std::function<void(IntegrationChoice)> onIntegrationInstalled,
                         std::function<void()> onManualSetupComplete, Options options = {}, QWidget *parent = nullptr);
    ~IntegrationsStepView() override;

    const IntegrationsStepConfig &config() const { return m_config; }
    void setShowManualSetup(bool show);
    bool showManualSetup() const { return m_showManualSetup; }
    bool installsPlugin() const { return m_installsPlugin; }
    static QString mcpOnly() { return QStringLiteral("Installs the Quellix MCP server"); }
    // The card descriptions while the gate is open.
    static QString description(IntegrationChoice agent);

    IntegrationOptionCard *card(IntegrationChoice agent) const;
    bool isInstalled(IntegrationChoice agent) const;
    ManualMCPSetupView *manualSetupView() const { return m_manual; }
    QAbstractButton *somethingElseButton() const { return m_somethingElse; }
    QWidget *cardsPage() const { return m_cardsPage; }
    // Where a page is in its slide: its sideways shift (0 at rest) and its opacity.
    static double pageSlideOffset(QWidget *page);
    static double pageOpacity(QWidget *page);

signals:
    void showManualSetupChanged(bool show);

private:
    IntegrationOptionCard::InstallAction installAction(IntegrationChoice agent);
    IntegrationOptionCard::UninstallAction uninstallAction(IntegrationChoice agent);
    static QCoro::Task<InstallOutcome> runInstall(QPointer<IntegrationsStepView> self, IntegrationChoice agent,
                                                  AgentActions::Install install);
    static QCoro::Task<bool> runUninstall(QPointer<IntegrationsStepView> self, IntegrationChoice agent,
                                          AgentActions actions);
    void setInstalled(IntegrationChoice agent, bool installed);
    void refreshDescriptions();
    // Slides `page` in from the trailing edge (fromSide 1) or the leading one (-1), fading in.
    void slideIn(QWidget *page, int fromSide);
    void startGatePoll();
    void stopGatePoll();
    void readGate();
    bool eventFilter(QObject *watched, QEvent *event) override;

    IntegrationsStepConfig m_config;
    std::function<void(IntegrationChoice)> m_onIntegrationInstalled;
    std::function<void()> m_onManualSetupComplete;
    Options m_options;
    OLogger m_log;
    bool m_claudeCodeInstalled;
    bool m_cursorInstalled;
    bool m_codexInstalled;
    bool m_showManualSetup = false;
    bool m_installsPlugin;
    QWidget *m_cardsPage = nullptr;
    IntegrationOptionCard *m_claudeCard = nullptr;
    IntegrationOptionCard *m_codexCard = nullptr;
    IntegrationOptionCard *m_cursorCard = nullptr;
    QAbstractButton *m_somethingElse = nullptr;
    QPointer<ManualMCPSetupView> m_manual;
    std::shared_ptr<TimerHandle> m_gateTick;
    FrameAnimation m_pageMotion;
};

} // namespace quellix
