#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "core/EscalationRepository.h"
#include "core/EscalationService.h"
#include "core/IncidentRepository.h"
#include "island/ContentType.h"
#include "menubar/MenuBarDialogs.h"
#include "menubar/MenuBarPanelHost.h"
#include "model/PluginNotice.h"
#include "state/TestNotificationOutcome.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

class AppWarningManager;
class IncidentState;

// Decides what the menu-bar panel shows and ends its escalation and hypothesis prompts.
// Main thread only.
//
// Leaving an escalation prompt by any route (another screen, another prompt, closing the
// panel) ends it here: its service is cancelled and, unless another prompt takes its place, the
// panel becomes transient again. Leaving answers nothing and ends nothing elsewhere: the page
// stays in front of the user while its notification is posted, and otherwise comes back at the
// next poll, after any page the user has not seen, without using the page limit again. Only an
// answer is reported cleared.
class MenuBarViewModel : public QObject {
    Q_OBJECT

public:
    using SendTestNotification = std::function<QCoro::Task<TestNotificationOutcome>()>;

    MenuBarViewModel(std::shared_ptr<IncidentState> incidentState, std::shared_ptr<IncidentRepository> incidentRepository,
                     std::shared_ptr<EscalationRepository> escalationRepository,
                     std::shared_ptr<AppWarningManager> warningManager,
                     std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~MenuBarViewModel() override;

    const ContentType &contentType() const { return m_contentType; }
    // The header of the detail being shown, if a detail is shown.
    std::optional<IncidentHeaderInfo> detailInfo() const;
    // The service of the escalation prompt being shown; empty on every other screen.
    const std::shared_ptr<EscalationService> &escalationService() const { return m_escalationService; }

    const std::shared_ptr<IncidentState> &incidentState() const { return m_incidentState; }
    const std::shared_ptr<IncidentRepository> &incidentRepository() const { return m_incidentRepository; }
    const std::shared_ptr<AppWarningManager> &warningManager() const { return m_warningManager; }
    QList<PluginNotice> activeNotices() const;

    // Held weakly; set by the controller right after it is built.
    void setController(std::weak_ptr<MenuBarPanelHost> controller) { m_controller = std::move(controller); }
    void setDialogs(std::weak_ptr<MenuBarDialogs> dialogs) { m_dialogs = std::move(dialogs); }

    // Installed by the app: the escalation the prompt answered, and the test-notification run.
    std::function<void(const QString &)> onEscalationCleared;
    SendTestNotification onSendTestNotification;

    void navigateToMenu();
    void showTerminalSettings();
    void showMCPHelp();
    void showUpdateSettings();
    void navigateToIncidents();
    void selectIncident(const Incident &incident);
    void showEscalationPrompt(const Escalation &escalation);
    // The panel shows this escalation's prompt.
    bool isShowingEscalationPrompt(const QString &escalationId) const;
    // The escalation ended elsewhere (answered from its notification or the island, no longer
    // listed): its prompt, if shown, makes way for the list, without an answer and without
    // reporting the escalation cleared again.
    void endEscalationPrompt(const QString &escalationId);
    void showHypothesisPrompt(const Incident &incident, const Event &event);
    void dismissHypothesisPrompt();
    // With a pin, shows the pinned incident; without one, leaves a detail for the list.
    void syncContentToPinnedState();
    // The panel closed: ends a prompt and returns to the pinned incident or the list.
    void panelDismissed();
    void close();
    // Opens the panel when it is hidden (the controller's show()).
    void showPanel();
    void sendTestNotification();
    void dismissNotice(const PluginNotice &notice);

signals:
    void contentTypeChanged();
    // The server notices changed.
    void noticesChanged();

private:
    enum class AfterCleanUp { restoreTransient, keepPersistent };

    void setContentType(ContentType content);
    ContentType homeContent() const;
    void restoreTransient();
    void cleanUpEscalationPrompt(AfterCleanUp after);
    // Ends the prompt the way a leaving screen does, then shows `content`.
    void leaveTo(ContentType content, AfterCleanUp after = AfterCleanUp::restoreTransient);
    void handlePromptEvent(const EscalationService *source, const Escalation &escalation, const EscalationEvent &event);
    void requestPin(const QString &incidentId);
    static QCoro::Task<> pinTask(std::shared_ptr<IncidentState> state, QString incidentId);
    static QCoro::Task<> testNotificationTask(QPointer<MenuBarViewModel> self, SendTestNotification send);
    void presentTestOutcome(const TestNotificationOutcome &outcome);

    ContentType m_contentType = ContentType::incidents();
    std::shared_ptr<IncidentState> m_incidentState;
    std::shared_ptr<IncidentRepository> m_incidentRepository;
    std::shared_ptr<AppWarningManager> m_warningManager;
    std::shared_ptr<EscalationRepository> m_escalationRepository;
    std::shared_ptr<TimerSource> m_timers;
    OLogger m_log;
    std::weak_ptr<MenuBarPanelHost> m_controller;
    std::weak_ptr<MenuBarDialogs> m_dialogs;
    std::shared_ptr<EscalationService> m_escalationService;
    bool m_restoreOnCancel = true;
};

} // namespace quellix
