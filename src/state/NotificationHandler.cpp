#include "state/NotificationHandler.h"

#include "base/AnalyticsEvents.h"
#include "base/QuellixError.h"
#include "state/IncidentState.h"

namespace quellix {

std::shared_ptr<NotificationHandler> NotificationHandler::create(std::shared_ptr<EscalationRepository> escalationRepository,
                                                                 std::shared_ptr<IncidentState> incidentState,
                                                                 std::shared_ptr<TimerSource> timers)
{
    std::shared_ptr<NotificationHandler> handler(
        new NotificationHandler(std::move(escalationRepository), std::move(incidentState), std::move(timers)));
    handler->m_escalationService->onEvent = [weak = std::weak_ptr<NotificationHandler>(handler)](const EscalationEvent &event) {
        if (const auto self = weak.lock())
            self->handleEscalationEvent(event);
    };
    return handler;
}

NotificationHandler::NotificationHandler(std::shared_ptr<EscalationRepository> escalationRepository,
                                         std::shared_ptr<IncidentState> incidentState,
                                         std::shared_ptr<TimerSource> timers)
    : m_escalationService(EscalationService::create(std::move(escalationRepository), timers)),
      m_incidentState(std::move(incidentState)), m_timers(std::move(timers)),
      m_log(LoggerFactory::logger(QStringLiteral("notifications")))
{
}

void NotificationHandler::setActiveEscalation(std::optional<Escalation> escalation)
{
    const bool changed = escalation.has_value() != m_activeEscalation.has_value()
        || (escalation && escalation->toJson() != m_activeEscalation->toJson());
    m_activeEscalation = std::move(escalation);
    if (changed)
        Q_EMIT activeEscalationChanged();
}

void NotificationHandler::setActiveEventNotification(std::optional<ActiveEventNotification> notification)
{
    const bool changed = notification.has_value() != m_activeEventNotification.has_value()
        || (notification
            && (notification->first != m_activeEventNotification->first
                || notification->second.toJson() != m_activeEventNotification->second.toJson()));
    m_activeEventNotification = std::move(notification);
    if (changed)
        Q_EMIT activeEventNotificationChanged();
}

bool NotificationHandler::appearsCollapsed() const
{
    const auto presenter = m_presenter.lock();
    return presenter ? presenter->appearsCollapsed() : true;
}

bool NotificationHandler::presenterShows(const QString &escalationId) const
{
    const auto presenter = m_presenter.lock();
    return presenter && presenter->isPresentingEscalation(escalationId);
}

bool NotificationHandler::isShowingEscalationPrompt() const
{
    if (!m_activeEscalation)
        return false;
    if (m_hasPresenter)
        return presenterShows(m_activeEscalation->id);
    return !isEscalationReachable || isEscalationReachable(m_activeEscalation->id);
}

void NotificationHandler::showEscalationPrompt(const Escalation &escalation)
{
    setActiveEscalation(escalation);
    if (const auto presenter = m_presenter.lock()) {
        presenter->presentEscalation(escalation);
        // Every showing gets the whole time-out on screen.
        startEscalationTimer(escalation);
    }
}

void NotificationHandler::startEscalationTimer(const Escalation &escalation)
{
    m_escalationService->startTimer(escalation.id, [weak = weak_from_this(), escalation] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Taken off screen without the countdown being ended (a navigation away from the
        // prompt): the user did not have it in front of them for the time-out.
        if (!self->presenterShows(escalation.id)) {
            self->m_log.info(QStringLiteral("[NotificationHandler] Time-out of escalation ") + escalation.id
                             + QStringLiteral(" ended off screen; nothing recorded"));
            return;
        }
        recordTimeout(self->m_escalationService, escalation);
    });
}

QCoro::Task<> NotificationHandler::recordTimeout(std::shared_ptr<EscalationService> service, Escalation escalation)
{
    // A failed record is logged by the service; the prompt is cleared all the same.
    const QString id = escalation.id;
    QCoro::Task<bool> recording = service->recordAction(std::move(escalation), EscalationAction::timeout);
    co_await recording;
    if (service->onEvent)
        service->onEvent(EscalationEvent::timedOut(id));
}

void NotificationHandler::handleEscalationEvent(const EscalationEvent &event)
{
    const auto self = shared_from_this(); // the clearing below calls back into this handler
    // The escalation the outcome is about; an outcome without one (cancelled) is the active one's.
    QString id = event.escalationId;
    if (id.isEmpty() && m_activeEscalation)
        id = m_activeEscalation->id;
    const bool isActive = !id.isEmpty() && m_activeEscalation && m_activeEscalation->id == id;
    // Only a prompt still on screen is closed or moved: a late outcome leaves whatever page
    // has taken its place.
    const bool onScreen = isActive && presenterShows(id);

    if (event.kind == EscalationEvent::Kind::pinned) {
        const std::optional<Incident> embedded = isActive ? m_activeEscalation->incident : std::nullopt;
        if (isActive)
            setActiveEscalation(std::nullopt);
        if (onScreen) {
            const auto presenter = m_presenter.lock();
            if (embedded)
                presenter->transitionToIncidentDetail(*embedded);
            else
                presenter->onNotificationDismissed();
        }
        if (!id.isEmpty() && onEscalationCleared)
            onEscalationCleared(id);
        pin(self, event.incidentId);
        return;
    }
    if (event.kind == EscalationEvent::Kind::timedOut && m_hasPresenter && !onScreen) {
        // Taken off screen while its "timeout" was being recorded: no surface changes.
        if (isActive)
            setActiveEscalation(std::nullopt);
        return;
    }
    // dismissed, timed out or cancelled: an answer ends the escalation on every surface.
    if (!id.isEmpty() && onEscalationCleared)
        onEscalationCleared(id);
    if (isActive)
        setActiveEscalation(std::nullopt);
    if (onScreen) {
        if (const auto presenter = m_presenter.lock())
            presenter->onNotificationDismissed();
    }
}

QCoro::Task<> NotificationHandler::pin(std::shared_ptr<NotificationHandler> self, QString incidentId)
{
    try {
        QCoro::Task<void> pinning = self->m_incidentState->pinIncidentById(incidentId);
        co_await pinning;
    } catch (const std::exception &error) {
        // The store logs its own failures; nothing may escape a task nobody awaits.
        self->m_log.error(QStringLiteral("[NotificationHandler] Failed to pin incident ") + incidentId
                          + QStringLiteral(": ") + describeException(error));
    }
}

void NotificationHandler::showEventNotification(const Incident &incident, const Event &event)
{
    setActiveEventNotification(ActiveEventNotification{incident, event});
    const auto presenter = m_presenter.lock();
    if (!presenter)
        return;
    presenter->presentEventNotification(incident, event);
    startNotificationTimer([weak = weak_from_this(), incidentId = incident.id, eventId = event.id,
                            eventType = event.type.rawValue()] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_log.track(EventNotificationTimedOut(incidentId, eventId, eventType));
        self->setActiveEventNotification(std::nullopt);
        if (const auto presenter = self->m_presenter.lock())
            presenter->onNotificationDismissed();
    });
}

void NotificationHandler::startNotificationTimer(std::function<void()> onDismiss)
{
    // A countdown for an earlier event must not close this one.
    if (m_notificationTimer)
        m_notificationTimer->cancel();
    m_notificationTimer = AutoCollapseTimer::create(notificationAutoCloseDuration, std::move(onDismiss), m_timers);
    m_notificationTimer->start();
}

void NotificationHandler::cancelActiveTimers()
{
    // A prompt leaving the screen (the island closes or shows another page) ends its time-out;
    // shown again, it gets a whole new one.
    m_escalationService->cancelTimer();
    if (const auto timer = std::exchange(m_notificationTimer, nullptr))
        timer->cancel();
}

void NotificationHandler::clearEscalation(const QString &id)
{
    // Ended elsewhere (answered, cleared, no longer listed): no time-out is recorded for it.
    m_escalationService->cancelTimer(id);
    if (!m_activeEscalation || m_activeEscalation->id != id)
        return;
    const bool onScreen = presenterShows(id);
    setActiveEscalation(std::nullopt);
    if (!onScreen)
        return; // another page may be on screen now; it stays
    cancelActiveTimers();
    if (const auto presenter = m_presenter.lock())
        presenter->onNotificationDismissed();
}

void NotificationHandler::clearNotificationState()
{
    m_escalationService->cancelTimer();
    cancelActiveTimers();
    setActiveEscalation(std::nullopt);
    setActiveEventNotification(std::nullopt);
}

} // namespace quellix
