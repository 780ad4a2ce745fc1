#pragma once

#include "base/DebugInIntegration.h"
#include "base/TimerSource.h"
#include "design/Dropdown.h"
#include "integrations/DebugInAgents.h"
#include "model/Incident.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quellix {

class IntegrationState;

// The logic behind the "Debug in" button of an incident's detail: it hands the incident to a
// coding agent. Terminal agents (Claude Code, Codex) start in the user's terminal through
// TerminalLauncher, or their prompt goes to the clipboard when no terminal can be used; Claude
// Desktop and Cursor open through their links (SafeURL::openAppScheme). It remembers the last
// agent used, builds the island's agents dropdown, shows short feedback and sends the
// feature's analytics events under "views". Each surface owns one for its life. Main thread.
class DebugInButtonModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showCopied READ showCopied NOTIFY showCopiedChanged)
    Q_PROPERTY(QString copiedFeedback READ copiedFeedback NOTIFY copiedFeedbackChanged)
    Q_PROPERTY(bool feedbackShowsCheck READ feedbackShowsCheck NOTIFY feedbackShowsCheckChanged)

public:
    using Integration = DebugInIntegration;
    using Skill = DebugInSkill;
    // Which of the island's dropdowns is open.
    enum class DebugMenu { main, chooseDirectory };

    static inline const QString copiedText = QStringLiteral("Command copied — paste into any session");
    static constexpr std::chrono::seconds kFeedbackDuration{3};

    // Opens the integrations window for the install nudge; `onDismiss` runs when it closes.
    using IntegrationsWindowOpener = std::function<void(IntegrationState *state, std::function<void()> onDismiss)>;
    // Registered by the app (the window belongs to a library above this one); without one the
    // nudge only tracks its click and logs that there is no window to open.
    static void setIntegrationsWindowOpener(IntegrationsWindowOpener opener);

    explicit DebugInButtonModel(std::shared_ptr<TimerSource> timers = TimerSource::system(), QObject *parent = nullptr);
    ~DebugInButtonModel() override;

    bool showCopied() const { return m_showCopied; }
    QString copiedFeedback() const { return m_copiedFeedback; }
    bool feedbackShowsCheck() const { return m_feedbackShowsCheck; }
    std::optional<DebugMenu> openMenu() const { return m_openMenu; }
    void setOpenMenu(std::optional<DebugMenu> menu);

    // The incident of the button on screen, and how to close its surface; set by the button.
    const std::optional<Incident> &currentIncident() const { return m_currentIncident; }
    void setCurrentIncident(std::optional<Incident> incident) { m_currentIncident = std::move(incident); }
    std::function<void()> onCollapse;

    // The agent's image in a dropdown row: in the text colour or in its own colours.
    static DropdownIcon dropdownIcon(Integration agent);

    // The primary half was clicked. A terminal agent with a terminal stored but no folder asks
    // for the folder first: at once in the native look, through the "Set default directory"
    // dropdown in the island.
    void handlePrimaryTap(Integration agent, const Incident &incident, bool useNativeStyle);
    // An agent was chosen from a dropdown or menu.
    void launchAgent(Integration agent, const Incident &incident);
    // "Copy command": the agent's prompt goes to the clipboard.
    void copyCommand(Integration agent, const Incident &incident);
    // The island's chevron.
    void toggleAgentsMenu();

    // The sections of the island dropdown `menu` for the current incident (none without one).
    // Every item closes the dropdown first.
    QList<DropdownSection> dropdownSections(DebugMenu menu, const InstalledAgents &agents,
                                            std::function<void()> onSetWorkspace);
    QList<DropdownSection> agentSections(const Incident &incident, const InstalledAgents &agents,
                                         std::function<void()> onSetWorkspace);
    QList<DropdownSection> chooseDirectorySections(const Incident &incident, const InstalledAgents &agents);

    // The install nudge: tracks, closes the surface, opens the integrations window, and reopens
    // the surface when that window closes.
    void openInstallWindow(const Incident &incident, IntegrationState *integrationState,
                           std::function<void()> onCollapse, std::function<void()> onReopen);

    // Analytics that need the incident on screen; nothing without one.
    void trackMenuOpened();
    void trackWorkspaceSetClicked();

signals:
    void showCopiedChanged();
    void copiedFeedbackChanged();
    void feedbackShowsCheckChanged();
    void openMenuChanged();

private:
    bool needsFolderFirst(Integration agent) const;
    void chooseWorkspaceThenLaunch(Integration agent, const Incident &incident);
    void performAction(Integration agent, const Incident &incident);
    void debugInClaudeDesktop(const Incident &incident);
    void debugInCursor(const Incident &incident);
    QCoro::Task<> runOrCopy(QString cliCommand, QString clipboardText, Integration agent, QString incidentID);
    void copyToClipboard(const QString &text);
    void scheduleFeedbackReset();
    void setShowCopied(bool value);
    void setCopiedFeedback(const QString &text);
    void setFeedbackShowsCheck(bool value);

    std::shared_ptr<TimerSource> m_timers;
    bool m_showCopied = false;
    QString m_copiedFeedback;
    bool m_feedbackShowsCheck = true;
    std::optional<DebugMenu> m_openMenu;
    std::optional<Incident> m_currentIncident;
    std::vector<std::shared_ptr<TimerHandle>> m_feedbackResets;
};

} // namespace quellix
