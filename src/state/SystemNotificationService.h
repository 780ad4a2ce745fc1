#pragma once

#include "base/LoggerFactory.h"
#include "core/EscalationAction.h"
#include "core/EscalationRepository.h"
#include "model/TestNotification.h"
#include "platform/SystemNotifications.h"
#include "state/NotificationObserver.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace quellix {

class IncidentState;

// Mirrors the notification pipeline as desktop notifications: a critical notification for
// every escalation offered to the user, one for every new event or hypothesis of the pinned
// incident, and the test notification; removes an escalation's notification when it is
// cleared. Dispatches the user's clicks and buttons: answers are recorded through the
// escalation repository, pins go through the store, and the rest through the callbacks.
// An escalation that cannot be posted (no notification server, one without buttons, a
// refused post) opens its prompt through onOpenEscalation instead, as a click on it would:
// a page reaches the user on every desktop. Main thread only; own it with std::shared_ptr.
class SystemNotificationService : public QObject,
                                  public NotificationObserver,
                                  public std::enable_shared_from_this<SystemNotificationService> {
    Q_OBJECT

public:
    // Action identifiers.
    static const QString ackAndPin;      // "ACK_AND_PIN"
    static const QString acknowledge;    // "ACKNOWLEDGE"
    static const QString unavailable;    // "UNAVAILABLE"
    static const QString pinIncident;    // "PIN_INCIDENT"
    static const QString openInBrowser;  // "OPEN_IN_BROWSER"
    static const QString testOk;         // "TEST_OK"
    static const QString openResourceAction; // "OPEN_RESOURCE"

    // The six categories with their buttons, in order.
    static QList<platform::NotificationCategory> categories();

    static std::shared_ptr<SystemNotificationService> create(std::shared_ptr<IncidentState> incidentState,
                                                             std::shared_ptr<EscalationRepository> escalationRepository);

    std::function<void(const QString &)> onOpenIncident;
    std::function<void(const Escalation &)> onOpenEscalation;
    std::function<void(const Incident &, const Event &)> onOpenHypothesisEvent;
    std::function<void(const QString &)> onEscalationCleared;
    std::function<void()> onTestDismissed;
    // While true no escalation or event notification is posted (the island shows them).
    bool isSuppressed = false;

    const QString testBannerIdentifier = QStringLiteral("test-notification");

    // Takes the desktop's responses, registers the categories and asks for authorisation.
    void configure();

    void escalationPresented(const Escalation &escalation) override;
    void eventPresented(const Incident &incident, const Event &event) override;
    void escalationCleared(const QString &id) override;

    // The user can still act on the escalation here: its notification is being posted, or is
    // posted and not closed, or an answer from one of its buttons is being recorded.
    bool isEscalationReachable(const QString &id) const;

    void postTestBanner(const TestNotification &test);
    void clearTestBanner();
    QCoro::Task<bool> areNotificationsAuthorizedNow();

    // A click on a notification or one of its buttons.
    void didReceive(const platform::NotificationResponse &response);

    void handleAckAndPin(const QString &escalationId, const QString &incidentId);
    void handleAcknowledge(const QString &escalationId, const std::optional<QString> &incidentId);
    void handlePin(const QString &escalationId, const QString &incidentId);
    void handleUnavailable(const QString &escalationId, const std::optional<QString> &incidentId);
    void handleOpenInBrowser(const QString &escalationId, const std::optional<QString> &urlString);
    // Pins the incident, then reports it opened (also when pinning failed).
    void openIncident(const QString &id);
    // Opens a resource link; false when there was nothing to open.
    bool openResource(const std::optional<QString> &urlString, bool isSlack);

    const QHash<QString, Escalation> &activeEscalations() const { return m_activeEscalations; }
    const QHash<QString, std::pair<Incident, Event>> &activeHypothesisEvents() const { return m_activeHypothesisEvents; }

private:
    SystemNotificationService(std::shared_ptr<IncidentState> incidentState,
                              std::shared_ptr<EscalationRepository> escalationRepository);

    bool canPost() const;
    // Posts and logs the outcome; `then` hears whether the notification was posted.
    void add(const platform::NotificationRequest &request, const QString &failurePrefix,
             std::function<void(bool posted)> then = {});
    // The escalation could not be posted: its prompt opens instead, unless it ended meanwhile.
    void openUnposted(const QString &id);
    void bodyClick(const QVariantMap &userInfo, const std::optional<QString> &incidentId,
                   const std::optional<QString> &escalationId, const std::optional<QString> &resourceURL,
                   bool resourceIsSlack);

    struct Answer {
        QString escalationId;
        std::optional<QString> incidentId; // passed to the repository
        EscalationAction action;
        QString successMessage;
        QString failurePrefix;
        std::optional<QString> browserURL;     // opened before clearing
        std::optional<QString> openIncidentId; // pinned and opened after clearing
    };
    void startAnswer(Answer answer);
    static QCoro::Task<> answerTask(std::shared_ptr<SystemNotificationService> self, Answer answer);
    static QCoro::Task<> openIncidentTask(std::shared_ptr<SystemNotificationService> self, QString id);

    std::shared_ptr<IncidentState> m_incidentState;
    std::shared_ptr<EscalationRepository> m_escalationRepository;
    OLogger m_log;
    QHash<QString, Escalation> m_activeEscalations;
    QHash<QString, std::pair<Incident, Event>> m_activeHypothesisEvents;
    QSet<QString> m_postingEscalations;   // posts not yet answered by the server
    QSet<QString> m_answeringEscalations; // answers from a button being recorded
};

} // namespace quellix
