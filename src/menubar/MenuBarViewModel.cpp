#include "menubar/MenuBarViewModel.h"

#include "base/AnalyticsEvents.h"
#include "base/QuellixError.h"
#include "state/AppWarningManager.h"
#include "state/IncidentState.h"

namespace quellix {

MenuBarViewModel::MenuBarViewModel(std::shared_ptr<IncidentState> incidentState,
                                   std::shared_ptr<IncidentRepository> incidentRepository,
                                   std::shared_ptr<EscalationRepository> escalationRepository,
                                   std::shared_ptr<AppWarningManager> warningManager,
                                   std::shared_ptr<TimerSource> timers)
    : m_incidentState(std::move(incidentState))
    , m_incidentRepository(std::move(incidentRepository))
    , m_warningManager(std::move(warningManager))
    , m_escalationRepository(std::move(escalationRepository))
    , m_timers(std::move(timers))
    , m_log(LoggerFactory::logger(QStringLiteral("menu_bar")))
{
    if (m_warningManager)
        connect(m_warningManager.get(), &AppWarningManager::activeNoticesChanged, this,
                &MenuBarViewModel::noticesChanged);
}

MenuBarViewModel::~MenuBarViewModel()
{
    // A service kept alive by an answer in flight must not call back into a dead view model.
    if (m_escalationService)
        m_escalationService->onEvent = nullptr;
}

std::optional<IncidentHeaderInfo> MenuBarViewModel::detailInfo() const
{
    switch (m_contentType.kind()) {
    case ContentType::Kind::incidentDetail:
    case ContentType::Kind::incidentDetailExpanded: return m_contentType.headerInfo();
    default: return std::nullopt;
    }
}

QList<PluginNotice> MenuBarViewModel::activeNotices() const
{
    return m_warningManager ? m_warningManager->activeNotices() : QList<PluginNotice>{};
}

void MenuBarViewModel::setContentType(ContentType content)
{
    if (content == m_contentType)
        return;
    m_contentType = std::move(content);
    emit contentTypeChanged();
}

ContentType MenuBarViewModel::homeContent() const
{
    if (const auto &pinned = m_incidentState->pinnedIncident())
        return ContentType::incidentDetailExpanded(IncidentHeaderInfo(*pinned));
    return ContentType::incidents();
}

void MenuBarViewModel::restoreTransient()
{
    if (const auto controller = m_controller.lock())
        controller->restoreTransientBehavior();
}

void MenuBarViewModel::cleanUpEscalationPrompt(AfterCleanUp after)
{
    if (m_contentType.kind() != ContentType::Kind::escalationPrompt || !m_escalationService)
        return;
    // The service raises `cancelled` synchronously; its handler drops it.
    const std::shared_ptr<EscalationService> service = m_escalationService;
    m_restoreOnCancel = after == AfterCleanUp::restoreTransient;
    service->cancel();
    m_restoreOnCancel = true;
}

void MenuBarViewModel::leaveTo(ContentType content, AfterCleanUp after)
{
    cleanUpEscalationPrompt(after);
    setContentType(std::move(content));
}

void MenuBarViewModel::navigateToMenu() { leaveTo(ContentType::menu()); }
void MenuBarViewModel::showTerminalSettings() { leaveTo(ContentType::terminalSettings()); }
void MenuBarViewModel::showMCPHelp() { leaveTo(ContentType::mcpHelp()); }
void MenuBarViewModel::showUpdateSettings() { leaveTo(ContentType::updateSettings()); }

void MenuBarViewModel::navigateToIncidents()
{
    leaveTo(ContentType::incidents());
    restoreTransient();
}

void MenuBarViewModel::selectIncident(const Incident &incident)
{
    m_log.track(IncidentViewed(incident.id));
    leaveTo(ContentType::incidentDetailExpanded(IncidentHeaderInfo(incident)));
}

void MenuBarViewModel::showEscalationPrompt(const Escalation &escalation)
{
    // The same escalation again (a second click on its notification) keeps its prompt: ending
    // it would report the escalation cleared while it is still on screen.
    if (m_contentType.kind() == ContentType::Kind::escalationPrompt && m_escalationService
        && m_contentType.escalation().id == escalation.id)
        return;
    // The new prompt is opened persistently by the caller; ending the old one must not undo that.
    cleanUpEscalationPrompt(AfterCleanUp::keepPersistent);

    const std::shared_ptr<EscalationService> service = EscalationService::create(m_escalationRepository, m_timers);
    service->onEvent = [self = QPointer<MenuBarViewModel>(this), source = std::weak_ptr<EscalationService>(service),
                        escalation](const EscalationEvent &event) {
        if (!self)
            return;
        const std::shared_ptr<EscalationService> raising = source.lock();
        self->handlePromptEvent(raising.get(), escalation, event);
    };
    m_escalationService = service;
    setContentType(ContentType::escalationPrompt(escalation));
}

bool MenuBarViewModel::isShowingEscalationPrompt(const QString &escalationId) const
{
    return m_contentType.kind() == ContentType::Kind::escalationPrompt && m_escalationService
        && m_contentType.escalation().id == escalationId;
}

void MenuBarViewModel::endEscalationPrompt(const QString &escalationId)
{
    if (!isShowingEscalationPrompt(escalationId))
        return;
    // An answer this prompt gave that is still being recorded finds itself no longer current;
    // a pin it asked for is still made.
    m_escalationService.reset();
    setContentType(ContentType::incidents());
    restoreTransient();
}

void MenuBarViewModel::handlePromptEvent(const EscalationService *source, const Escalation &escalation,
                                         const EscalationEvent &event)
{
    const bool current = source && source == m_escalationService.get();
    if (!current) {
        // An answer that completed after its prompt was left: the prompt already ended here,
        // so nothing on the panel moves, but the answer ends the page everywhere, and a pin the
        // user asked for is still carried out.
        if (event.kind == EscalationEvent::Kind::cancelled)
            return;
        if (event.kind == EscalationEvent::Kind::pinned)
            requestPin(event.incidentId);
        if (onEscalationCleared)
            onEscalationCleared(escalation.id);
        return;
    }

    if (event.kind == EscalationEvent::Kind::pinned) {
        requestPin(event.incidentId);
        m_escalationService.reset();
        setContentType(escalation.incident ? ContentType::incidentDetailExpanded(IncidentHeaderInfo(*escalation.incident))
                                           : ContentType::incidents());
        if (onEscalationCleared)
            onEscalationCleared(escalation.id);
        return;
    }

    const bool cancelled = event.kind == EscalationEvent::Kind::cancelled;
    const bool restore = !cancelled || m_restoreOnCancel;
    m_escalationService.reset();
    setContentType(ContentType::incidents());
    // Left without an answer: the page is not over. Reported cleared, it would be taken down
    // everywhere and come back as a new page (ahead of pages not seen yet, and using the limit).
    if (!cancelled && onEscalationCleared)
        onEscalationCleared(escalation.id);
    if (restore)
        restoreTransient();
}

void MenuBarViewModel::requestPin(const QString &incidentId)
{
    pinTask(m_incidentState, incidentId);
}

QCoro::Task<> MenuBarViewModel::pinTask(std::shared_ptr<IncidentState> state, QString incidentId)
{
    try {
        QCoro::Task<void> pinning = state->pinIncidentById(incidentId);
        co_await pinning;
    } catch (const std::exception &) {
        // The store logs its own failures; nothing may escape a task nobody awaits.
    }
}

void MenuBarViewModel::showHypothesisPrompt(const Incident &incident, const Event &event)
{
    leaveTo(ContentType::eventExpanded(incident, event), AfterCleanUp::keepPersistent);
}

void MenuBarViewModel::dismissHypothesisPrompt()
{
    if (m_contentType.kind() != ContentType::Kind::eventExpanded
        || m_contentType.event().type != EventType::investigationHypothesisUpdate)
        return;
    setContentType(homeContent());
    restoreTransient();
}

void MenuBarViewModel::syncContentToPinnedState()
{
    if (const auto &pinned = m_incidentState->pinnedIncident()) {
        leaveTo(ContentType::incidentDetailExpanded(IncidentHeaderInfo(*pinned)));
        return;
    }
    if (detailInfo())
        setContentType(ContentType::incidents());
}

void MenuBarViewModel::panelDismissed()
{
    cleanUpEscalationPrompt(AfterCleanUp::restoreTransient);
    setContentType(homeContent());
    restoreTransient();
}

void MenuBarViewModel::close()
{
    if (const auto controller = m_controller.lock())
        controller->close();
}

void MenuBarViewModel::showPanel()
{
    if (const auto controller = m_controller.lock())
        controller->show();
}

void MenuBarViewModel::dismissNotice(const PluginNotice &notice)
{
    if (m_warningManager)
        m_warningManager->dismiss(notice);
}

void MenuBarViewModel::sendTestNotification()
{
    if (!onSendTestNotification)
        return;
    testNotificationTask(QPointer<MenuBarViewModel>(this), onSendTestNotification);
}

QCoro::Task<> MenuBarViewModel::testNotificationTask(QPointer<MenuBarViewModel> self, SendTestNotification send)
{
    try {
        QCoro::Task<TestNotificationOutcome> running = send();
        const TestNotificationOutcome outcome = co_await running;
        if (self)
            self->presentTestOutcome(outcome);
    } catch (const std::exception &error) {
        if (self)
            self->m_log.error(QStringLiteral("Test notification failed: ") + describeException(error));
    }
}

void MenuBarViewModel::presentTestOutcome(const TestNotificationOutcome &outcome)
{
    const std::optional<TestNotificationOutcome::Alert> alert = outcome.alert();
    const std::shared_ptr<MenuBarDialogs> dialogs = m_dialogs.lock();
    if (!alert || !dialogs)
        return;
    if (outcome.kind() == TestNotificationOutcome::Kind::systemNotificationsDenied)
        dialogs->showNotificationsOff(alert->title, alert->message);
    else
        dialogs->showInfo(alert->title, alert->message, true);
}

} // namespace quellix
