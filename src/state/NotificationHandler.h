#pragma once

#include "base/LoggerFactory.h"
#include "base/TimerSource.h"
#include "core/AutoCollapseTimer.h"
#include "core/EscalationRepository.h"
#include "core/EscalationService.h"
#include "state/NotificationCoordinatorDelegate.h"
#include "state/NotificationPresenter.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quellix {

class IncidentState;

// What one surface is showing: the active escalation with its 300-second prompt time-out,
// and the active event notification with its 15-second auto-close. The island's handler
// drives its presenter; the menu-bar handler has none and only records what is active.
//
// The active escalation counts as showing only while the user can still act on it: for the
// island while its prompt is on screen, for the menu bar while its notification is posted or
// the panel shows its prompt (isEscalationReachable). A prompt taken off screen without an
// answer (a notch click, another page) stops holding back later pages at once. Its time-out
// runs only while it is on screen: closing the island or showing another page ends the
// countdown, each showing starts a full one, and a countdown that ends while its prompt is
// not on screen answers nothing; so no page is answered "timeout" unless its prompt stood on
// screen for the whole time-out. An answer from any surface ends the escalation everywhere;
// the outcome of a late answer touches only its own prompt.
// Main thread only; own it with std::shared_ptr (deferred actions hold it weakly).
class NotificationHandler : public QObject,
                            public NotificationCoordinatorDelegate,
                            public std::enable_shared_from_this<NotificationHandler> {
    Q_OBJECT

public:
    using ActiveEventNotification = std::pair<Incident, Event>;

    static std::shared_ptr<NotificationHandler> create(std::shared_ptr<EscalationRepository> escalationRepository,
                                                       std::shared_ptr<IncidentState> incidentState,
                                                       std::shared_ptr<TimerSource> timers = TimerSource::system());

    const std::optional<Escalation> &activeEscalation() const { return m_activeEscalation; }
    const std::optional<ActiveEventNotification> &activeEventNotification() const { return m_activeEventNotification; }
    // The service through which the island's prompt records the user's answer.
    const std::shared_ptr<EscalationService> &escalationService() const { return m_escalationService; }

    // Held weakly; set by the island's view model. Once set, a handler whose presenter is gone
    // shows nothing.
    void setPresenter(std::weak_ptr<NotificationPresenter> presenter)
    {
        m_presenter = std::move(presenter);
        m_hasPresenter = true;
    }
    std::shared_ptr<NotificationPresenter> presenter() const { return m_presenter.lock(); }

    // Wired by the app to NotificationCoordinator::escalationCleared.
    std::function<void(const QString &)> onEscalationCleared;
    // For a handler without a presenter: whether the user can still act on the escalation
    // somewhere (its posted notification, the panel's prompt). Unset: always.
    std::function<bool(const QString &escalationId)> isEscalationReachable;
    double notificationAutoCloseDuration = 15;

    void showEscalationPrompt(const Escalation &escalation) override;
    void showEventNotification(const Incident &incident, const Event &event) override;
    void clearEscalation(const QString &id) override;
    bool isShowingEscalationPrompt() const override;
    bool appearsCollapsed() const override;

    // Called by the presenter whenever it shows new content or closes: ends the event
    // notification's auto-close and the prompts' time-outs (see above).
    void cancelActiveTimers();
    // Forgets everything, time-outs included, without telling the presenter or reporting a
    // cleared escalation.
    void clearNotificationState();

    bool notificationTimerRunning() const { return m_notificationTimer && m_notificationTimer->isRunning(); }
    bool promptTimeoutRunning(const QString &escalationId) const { return m_escalationService->timerRunning(escalationId); }

Q_SIGNALS:
    void activeEscalationChanged();
    void activeEventNotificationChanged();

private:
    NotificationHandler(std::shared_ptr<EscalationRepository> escalationRepository,
                        std::shared_ptr<IncidentState> incidentState, std::shared_ptr<TimerSource> timers);

    void setActiveEscalation(std::optional<Escalation> escalation);
    void setActiveEventNotification(std::optional<ActiveEventNotification> notification);
    void startEscalationTimer(const Escalation &escalation);
    void startNotificationTimer(std::function<void()> onDismiss);
    void handleEscalationEvent(const EscalationEvent &event);
    // The presenter has this escalation's prompt on screen.
    bool presenterShows(const QString &escalationId) const;
    static QCoro::Task<> recordTimeout(std::shared_ptr<EscalationService> service, Escalation escalation);
    static QCoro::Task<> pin(std::shared_ptr<NotificationHandler> self, QString incidentId);

    std::optional<Escalation> m_activeEscalation;
    std::optional<ActiveEventNotification> m_activeEventNotification;
    std::shared_ptr<EscalationService> m_escalationService;
    std::weak_ptr<NotificationPresenter> m_presenter;
    bool m_hasPresenter = false;
    std::shared_ptr<AutoCollapseTimer> m_notificationTimer;
    std::shared_ptr<IncidentState> m_incidentState;
    std::shared_ptr<TimerSource> m_timers;
    OLogger m_log;
};

} // namespace quellix
