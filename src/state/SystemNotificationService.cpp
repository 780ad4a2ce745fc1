/*
 * Posts pages, incident events and a test banner as desktop notifications, and turns the clicks on
 * them into answers, pins and opened links. What a click needs travels in the notification's user
 * info, while the maps of active escalations and hypothesis events hold the full objects for
 * clicks that open them. A page that cannot be posted is offered through onOpenEscalation instead.
 * Button answers run as detached coroutines that record the action, clear the page locally and
 * then open an incident if asked. configure() must have run on an instance owned by
 * std::shared_ptr before clicks can arrive.
 */
#include "state/SystemNotificationService.h"

#include "base/QuellixError.h"
#include "base/SafeURL.h"
#include "base/UITestMode.h"
#include "state/EventBannerText.h"
#include "state/IncidentState.h"

#include <QUrl>
#include <atomic>
#include <qcoro/qcorofuture.h>

namespace quellix {

using platform::NotificationAction;
using platform::NotificationAddResult;
using platform::NotificationCategory;
using platform::NotificationRequest;
using platform::NotificationResponse;
using platform::SystemNotifications;

// These identifiers go out with the buttons in categories() and come back in didReceive, which
// takes the first match, so their values must stay distinct.
const QString SystemNotificationService::ackAndPin = QStringLiteral("ACK_AND_PIN");
const QString SystemNotificationService::acknowledge = QStringLiteral("ACKNOWLEDGE");
const QString SystemNotificationService::unavailable = QStringLiteral("UNAVAILABLE");
const QString SystemNotificationService::pinIncident = QStringLiteral("PIN_INCIDENT");
const QString SystemNotificationService::openInBrowser = QStringLiteral("OPEN_IN_BROWSER");
const QString SystemNotificationService::testOk = QStringLiteral("TEST_OK");
const QString SystemNotificationService::openResourceAction = QStringLiteral("OPEN_RESOURCE");

namespace {

// Events of this type get a category without buttons and are remembered, so that a click can open
// the event itself.
const QString kHypothesisType = QStringLiteral("investigation_hypothesis_update");

// A text value of the user info; another type counts as missing.
std::optional<QString> stringValue(const QVariantMap &userInfo, const QString &key)
{
    // An absent key yields an invalid QVariant, which fails the type test too. Without the test,
    // toString() would turn a number 42 into "42".
    const QVariant value = userInfo.value(key);
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

bool boolValue(const QVariantMap &userInfo, const QString &key)
{
    // A string "true" is not a bool and gives false, as does an absent key.
    const QVariant value = userInfo.value(key);
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// "Skipped" means no server that can show a notification with buttons: said once per run.
std::atomic<bool> g_skipLogged{false};

} // namespace

// The category names are repeated as literals where the requests are built, so a name changed here
// must be changed there as well. HYPOTHESIS has no buttons: such a notification reacts only to a
// click on its body.
QList<NotificationCategory> SystemNotificationService::categories()
{
    const NotificationAction ackAndPinAction{ackAndPin, QStringLiteral("Acknowledge and pin"), true};
    const NotificationAction acknowledgeAction{acknowledge, QStringLiteral("Acknowledge"), true};
    const NotificationAction unavailableAction{unavailable, QStringLiteral("Unavailable"), false};
    const NotificationAction pinAction{pinIncident, QStringLiteral("Pin incident"), true};
    const NotificationAction browserAction{openInBrowser, QStringLiteral("Open in browser"), true};
    const NotificationAction testOkAction{testOk, QStringLiteral("OK, got it"), false};
    const NotificationAction openAction{openResourceAction, QStringLiteral("Open"), true};
    return {
        {QStringLiteral("ESCALATION_ACK"), {ackAndPinAction, acknowledgeAction, unavailableAction}},
        {QStringLiteral("ESCALATION_NO_ACK"), {pinAction, unavailableAction}},
        {QStringLiteral("ESCALATION_NO_INCIDENT"), {acknowledgeAction, browserAction, unavailableAction}},
        {QStringLiteral("TEST_NOTIFICATION"), {testOkAction}},
        {QStringLiteral("EVENT"), {openAction}},
        {QStringLiteral("HYPOTHESIS"), {}},
    };
}

// Shared ownership is a precondition of the rest: weak_from_this() would give the callbacks an
// empty pointer, and shared_from_this() would throw, on an object held any other way.
std::shared_ptr<SystemNotificationService> SystemNotificationService::create(
    std::shared_ptr<IncidentState> incidentState, std::shared_ptr<EscalationRepository> escalationRepository)
{
    return std::shared_ptr<SystemNotificationService>(
        new SystemNotificationService(std::move(incidentState), std::move(escalationRepository)));
}

SystemNotificationService::SystemNotificationService(std::shared_ptr<IncidentState> incidentState,
                                                     std::shared_ptr<EscalationRepository> escalationRepository)
    : m_incidentState(std::move(incidentState)), m_escalationRepository(std::move(escalationRepository)),
      m_log(LoggerFactory::logger(QStringLiteral("system-notifications")))
{
}

void SystemNotificationService::configure()
{
    SystemNotifications &center = SystemNotifications::instance();
    // The handler holds the service weakly, so it does not prolong its life, and a click that
    // arrives after its end does nothing.
    center.setResponseHandler([weak = weak_from_this()](const NotificationResponse &response) {
        if (const auto self = weak.lock())
            self->didReceive(response);
    });
    center.setCategories(categories());
    // In UI test mode the handler and categories are in place, but the authorization is not
    // queried.
    if (UITestMode::isActive())
        return;
    // Nothing waits for the answer: posting is attempted either way.
    center.authorizationStatus().then(this, [this](bool granted) {
        // The continuation has this object as its context: Qt runs it on the object's thread and
        // drops it once the object is destroyed, which is why it can capture a plain this.
        m_log.info(QStringLiteral("Notification authorization granted: ")
                   + (granted ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

// Governs pages and events. The test banner checks only the UI test mode, so it is posted even
// while the service is suppressed.
bool SystemNotificationService::canPost() const
{
    return !isSuppressed && !UITestMode::isActive();
}

// The common way out for every request. The callback captures a copy of the logger and not the
// service, so it can still report after the service is gone; a caller that needs the service
// captures it weakly in `then`.
void SystemNotificationService::add(const NotificationRequest &request, const QString &failurePrefix,
                                    std::function<void(bool posted)> then)
{
    SystemNotifications::instance().add(request, [log = m_log, failurePrefix, then = std::move(then)](NotificationAddResult result) {
        switch (result.status) {
        case NotificationAddResult::Status::posted:
            break;
        case NotificationAddResult::Status::failed:
            log.error(failurePrefix + result.errorDescription);
            break;
        case NotificationAddResult::Status::skipped:
            // exchange() returns the previous value: false for the first skipped request, which
            // logs, and true for each later one.
            if (!g_skipLogged.exchange(true))
                log.info(QStringLiteral("No notification server with actions on the session bus; "
                                        "desktop notifications are not posted"));
            break;
        }
        // Failed and skipped look the same to the caller: both arrive as false.
        if (then)
            then(result.status == NotificationAddResult::Status::posted);
    });
}

// Looks the page up by id instead of taking the object, because the result of a post can arrive
// after the page has ended; then there is nothing left to open.
void SystemNotificationService::openUnposted(const QString &id)
{
    const auto found = m_activeEscalations.constFind(id);
    if (found == m_activeEscalations.constEnd())
        return; // answered or cleared meanwhile
    m_log.info(QStringLiteral("Escalation ") + id + QStringLiteral(" could not be posted; opening its prompt instead"));
    const Escalation escalation = *found; // the callback may change the map
    if (onOpenEscalation)
        onOpenEscalation(escalation);
}

// A page is reachable in three phases: while its post is awaiting a result, while an answer is
// being recorded, and while its notification is delivered. Without the first two it would seem
// gone in the gaps before delivery and after a button was pressed. For id "42" the delivered
// notification looked up is "escalation-42".
bool SystemNotificationService::isEscalationReachable(const QString &id) const
{
    return m_postingEscalations.contains(id) || m_answeringEscalations.contains(id)
        || SystemNotifications::instance().isDelivered(QStringLiteral("escalation-") + id);
}

void SystemNotificationService::escalationPresented(const Escalation &escalation)
{
    // Stored before any early return, since openUnposted and a click on the body both find the
    // page through this map.
    m_activeEscalations.insert(escalation.id, escalation);
    // A suppressed service neither posts nor falls back to the prompt, so this test has to precede
    // the canPost() one.
    if (isSuppressed)
        return;
    // Suppression is ruled out by now, so this is the UI test mode: the prompt opens in place of a
    // notification.
    if (!canPost()) {
        openUnposted(escalation.id);
        return;
    }
    NotificationRequest request;
    request.identifier = QStringLiteral("escalation-") + escalation.id;
    // The category decides the buttons. A page without an incident has nothing to pin and offers
    // the browser instead; a linked page offers acknowledgement only when canAcknowledge is true,
    // and otherwise pinning.
    if (!escalation.isIncidentLinked())
        request.categoryIdentifier = QStringLiteral("ESCALATION_NO_INCIDENT");
    else if (escalation.canAcknowledge == true)
        request.categoryIdentifier = QStringLiteral("ESCALATION_ACK");
    else
        request.categoryIdentifier = QStringLiteral("ESCALATION_NO_ACK");
    request.title = escalation.displayTitle();
    if (escalation.incident)
        request.subtitle = escalation.incident->name;
    request.body = escalation.creatorText();
    request.timeSensitive = true;
    // didReceive reads these keys back by the same names. Optional values are left out when
    // absent, and the reader then sees them as missing.
    request.userInfo.insert(QStringLiteral("escalationId"), escalation.id);
    request.userInfo.insert(QStringLiteral("type"), QStringLiteral("escalation"));
    if (const auto incidentId = escalation.effectiveIncidentId())
        request.userInfo.insert(QStringLiteral("incidentId"), *incidentId);
    if (escalation.permalink)
        request.userInfo.insert(QStringLiteral("escalationURL"), *escalation.permalink);
    // Marked before the request goes out: if the callback ran at once, marking afterwards would
    // leave the id in the set with nothing due to remove it.
    m_postingEscalations.insert(escalation.id);
    add(request, QStringLiteral("Failed to post escalation notification: "),
        [weak = weak_from_this(), id = escalation.id](bool posted) {
            const auto self = weak.lock();
            if (!self)
                return;
            // Removed whatever the result, because from here on the delivered notification alone
            // must vouch for the page.
            self->m_postingEscalations.remove(id);
            if (!posted)
                self->openUnposted(id);
        });
}

void SystemNotificationService::eventPresented(const Incident &incident, const Event &event)
{
    const bool isHypothesis = event.type.rawValue() == kHypothesisType;
    // Remembered even if nothing is posted below; bodyClick looks the event up by its id.
    if (isHypothesis)
        m_activeHypothesisEvents.insert(event.id, {incident, event});
    if (!canPost())
        return;
    const EventBannerText text(incident.reference, incident.name, event);
    NotificationRequest request;
    // The prefix keeps the kinds apart: event id "7" becomes "hypothesis-7" or "event-7".
    request.identifier = (isHypothesis ? QStringLiteral("hypothesis-") : QStringLiteral("event-")) + event.id;
    request.categoryIdentifier = isHypothesis ? QStringLiteral("HYPOTHESIS") : QStringLiteral("EVENT");
    request.title = text.title;
    request.subtitle = text.subtitle;
    request.body = text.body;
    request.userInfo.insert(QStringLiteral("incidentId"), incident.id);
    request.userInfo.insert(QStringLiteral("eventId"), event.id);
    request.userInfo.insert(QStringLiteral("type"), isHypothesis ? QStringLiteral("hypothesis") : QStringLiteral("event"));
    // A hypothesis carries no link, so a click on it leads to the event or, failing that, to its
    // incident.
    if (!isHypothesis) {
        if (const auto link = event.resourceLink(incident)) {
            // Fully encoded because openResource parses the text in strict mode; a space, for
            // example, travels as "%20".
            request.userInfo.insert(QStringLiteral("resourceURL"), link->url.toString(QUrl::FullyEncoded));
            request.userInfo.insert(QStringLiteral("resourceIsSlack"), link->isSlack);
        }
    }
    // No follow-up is passed: an event that cannot be posted is only logged, while a page falls
    // back to its prompt.
    add(request, QStringLiteral("Failed to post event notification: "));
}

// Ends the page on this surface. Removing it from the active map also disarms a post still under
// way, whose failure would otherwise open the prompt of a finished page. An answer being recorded
// keeps its own mark until answerTask removes it.
void SystemNotificationService::escalationCleared(const QString &id)
{
    m_activeEscalations.remove(id);
    m_postingEscalations.remove(id);
    SystemNotifications::instance().removeDelivered({QStringLiteral("escalation-") + id});
}

void SystemNotificationService::postTestBanner(const TestNotification &test)
{
    if (UITestMode::isActive())
        return;
    NotificationRequest request;
    // A fixed identifier, so that clearTestBanner can withdraw the banner without having kept
    // anything about it.
    request.identifier = testBannerIdentifier;
    request.categoryIdentifier = QStringLiteral("TEST_NOTIFICATION");
    request.title = test.title;
    request.body = test.body;
    request.timeSensitive = true;
    request.userInfo.insert(QStringLiteral("type"), QStringLiteral("test"));
    add(request, QStringLiteral("Failed to post test banner: "));
}

void SystemNotificationService::clearTestBanner()
{
    SystemNotifications::instance().removeDelivered({testBannerIdentifier});
}

// Asks afresh on each call. After the suspension only locals are used, so the coroutine does not
// depend on the service still existing.
QCoro::Task<bool> SystemNotificationService::areNotificationsAuthorizedNow()
{
    QFuture<bool> status = SystemNotifications::instance().authorizationStatus();
    const bool authorized = co_await status;
    co_return authorized;
}

// Decodes the user info once and sends each button to its handler. A button whose required ids are
// missing does nothing; an identifier that matches no button is treated as a click on the body.
void SystemNotificationService::didReceive(const NotificationResponse &response)
{
    const QVariantMap &info = response.userInfo;
    const auto incidentId = stringValue(info, QStringLiteral("incidentId"));
    const auto escalationId = stringValue(info, QStringLiteral("escalationId"));
    const auto escalationURL = stringValue(info, QStringLiteral("escalationURL"));
    const auto resourceURL = stringValue(info, QStringLiteral("resourceURL"));
    const bool resourceIsSlack = boolValue(info, QStringLiteral("resourceIsSlack"));
    const QString &action = response.actionIdentifier;

    if (action == ackAndPin) {
        if (escalationId && incidentId)
            handleAckAndPin(*escalationId, *incidentId);
    } else if (action == acknowledge) {
        if (escalationId)
            handleAcknowledge(*escalationId, incidentId);
    } else if (action == unavailable) {
        if (escalationId)
            handleUnavailable(*escalationId, incidentId);
    } else if (action == pinIncident) {
        // With both ids the pin is also recorded as an answer to the page; with the incident alone
        // it is just pinned and opened.
        if (incidentId && escalationId)
            handlePin(*escalationId, *incidentId);
        else if (incidentId)
            openIncident(*incidentId);
    } else if (action == openInBrowser) {
        if (escalationId)
            handleOpenInBrowser(*escalationId, escalationURL);
    } else if (action == openResourceAction) {
        // openResource reports false when there is no usable link, and the incident is opened
        // instead.
        if (!openResource(resourceURL, resourceIsSlack) && incidentId)
            openIncident(*incidentId);
    } else if (action == testOk) {
        if (onTestDismissed)
            onTestDismissed();
    } else {
        bodyClick(info, incidentId, escalationId, resourceURL, resourceIsSlack);
    }
}

// Goes from the most specific target to the least: test banner, active page, remembered hypothesis
// event, link, incident. The first that applies ends the click.
void SystemNotificationService::bodyClick(const QVariantMap &userInfo, const std::optional<QString> &incidentId,
                                          const std::optional<QString> &escalationId,
                                          const std::optional<QString> &resourceURL, bool resourceIsSlack)
{
    const auto type = stringValue(userInfo, QStringLiteral("type"));
    if (type == QStringLiteral("test")) {
        if (onTestDismissed)
            onTestDismissed();
        return;
    }
    // A page already answered or cleared is no longer in the map. Its click falls through to the
    // end and, as pages carry no resourceURL, opens the incident if it has one.
    if (escalationId) {
        const auto found = m_activeEscalations.constFind(*escalationId);
        if (found != m_activeEscalations.constEnd()) {
            const Escalation escalation = *found; // the callback may change the map
            if (onOpenEscalation)
                onOpenEscalation(escalation);
            return;
        }
    }
    if (type == QStringLiteral("hypothesis")) {
        const auto eventId = stringValue(userInfo, QStringLiteral("eventId"));
        if (eventId) {
            const auto found = m_activeHypothesisEvents.constFind(*eventId);
            if (found != m_activeHypothesisEvents.constEnd()) {
                // The binding copies the pair, so the callback may change the map without
                // invalidating its arguments.
                const auto [incident, event] = *found;
                if (onOpenHypothesisEvent)
                    onOpenHypothesisEvent(incident, event);
                return;
            }
        }
    }
    if (!openResource(resourceURL, resourceIsSlack) && incidentId)
        openIncident(*incidentId);
}

// The incident id is given twice: the first is recorded with the action, the last is the incident
// to open once the page is cleared.
void SystemNotificationService::handleAckAndPin(const QString &escalationId, const QString &incidentId)
{
    startAnswer({escalationId, incidentId, EscalationAction::ack, QStringLiteral("Ack+Pin escalation ") + escalationId,
                 QStringLiteral("Failed to ack+pin escalation: "), std::nullopt, incidentId});
}

// Records the same action as Ack+Pin but names no incident to open, so nothing is pinned here. The
// incident id may be missing.
void SystemNotificationService::handleAcknowledge(const QString &escalationId, const std::optional<QString> &incidentId)
{
    startAnswer({escalationId, incidentId, EscalationAction::ack, QStringLiteral("Acknowledged escalation ") + escalationId,
                 QStringLiteral("Failed to acknowledge escalation: "), std::nullopt, std::nullopt});
}

// Differs from Ack+Pin in the recorded action, pin instead of ack; the incident is opened
// afterwards in both.
void SystemNotificationService::handlePin(const QString &escalationId, const QString &incidentId)
{
    startAnswer({escalationId, incidentId, EscalationAction::pin, QStringLiteral("Pinned from escalation ") + escalationId,
                 QStringLiteral("Failed to pin from escalation: "), std::nullopt, incidentId});
}

// Recorded as a nack; the page is cleared here and no incident is opened.
void SystemNotificationService::handleUnavailable(const QString &escalationId, const std::optional<QString> &incidentId)
{
    startAnswer({escalationId, incidentId, EscalationAction::nack,
                 QStringLiteral("Marked escalation ") + escalationId + QStringLiteral(" as unavailable"),
                 QStringLiteral("Failed to mark escalation unavailable: "), std::nullopt, std::nullopt});
}

// Opening the page in the browser counts as acknowledging it. The only category with this button
// is the one without an incident, hence no incident id.
void SystemNotificationService::handleOpenInBrowser(const QString &escalationId, const std::optional<QString> &urlString)
{
    startAnswer({escalationId, std::nullopt, EscalationAction::ack,
                 QStringLiteral("Opened escalation ") + escalationId + QStringLiteral(" in browser"),
                 QStringLiteral("Failed to ack escalation: "), urlString, std::nullopt});
}

// A QCoro task starts at once, so the page is already marked as being answered when this returns;
// dropping the task object does not stop the coroutine.
void SystemNotificationService::startAnswer(Answer answer)
{
    // Fire and forget: the task keeps the service until it ends.
    answerTask(shared_from_this(), std::move(answer));
}

// Both parameters are taken by value so that the coroutine frame owns them across the suspension.
QCoro::Task<> SystemNotificationService::answerTask(std::shared_ptr<SystemNotificationService> self, Answer answer)
{
    // Until it is recorded the page counts as showing, so that it is not posted again meanwhile.
    self->m_answeringEscalations.insert(answer.escalationId);
    try {
        QCoro::Task<void> recording =
            self->m_escalationRepository->recordAction(answer.escalationId, answer.incidentId, answer.action);
        co_await recording;
        self->m_log.info(answer.successMessage);
    } catch (const std::exception &error) {
        // The description only: the error is not captured.
        self->m_log.error(answer.failurePrefix + describeException(error));
    }
    // Cleared, opened and pinned locally whether or not the service took the answer.
    if (answer.browserURL && !answer.browserURL->isEmpty()) {
        // A link that strict parsing rejects is passed over, and the page is cleared all the same.
        const QUrl url(*answer.browserURL, QUrl::StrictMode);
        if (url.isValid())
            SafeURL::openWeb(url);
    }
    // Both marks go before the callback, so a listener that asks about the page there no longer
    // finds it active or being answered.
    self->m_activeEscalations.remove(answer.escalationId);
    self->m_answeringEscalations.remove(answer.escalationId);
    if (self->onEscalationCleared)
        self->onEscalationCleared(answer.escalationId);
    // Comes last, so that the page has been reported cleared before the incident is pinned and
    // opened.
    if (answer.openIncidentId)
        self->openIncident(*answer.openIncidentId);
}

void SystemNotificationService::openIncident(const QString &id)
{
    openIncidentTask(shared_from_this(), id);
}

// The id is a copy because the caller's string, a local of didReceive or part of a finishing
// answer, can be gone when the coroutine resumes.
QCoro::Task<> SystemNotificationService::openIncidentTask(std::shared_ptr<SystemNotificationService> self, QString id)
{
    try {
        QCoro::Task<void> pinning = self->m_incidentState->pinIncidentById(id);
        co_await pinning;
    } catch (const std::exception &error) {
        // The store logs its own failures; the incident is reported opened all the same.
        self->m_log.error(QStringLiteral("Failed to pin incident ") + id + QStringLiteral(": ") + describeException(error));
    }
    // Reached after the pin attempt has ended, so on success the store has handled the pin before
    // the listener opens the incident.
    if (self->onOpenIncident)
        self->onOpenIncident(id);
}

// False tells the caller to fall back to the incident: the link is missing, empty or not valid
// under strict parsing. True means that the link was handed on, not that something opened.
bool SystemNotificationService::openResource(const std::optional<QString> &urlString, bool isSlack)
{
    if (!urlString || urlString->isEmpty())
        return false;
    const QUrl url(*urlString, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // The flag was stored with the link when the notification was built and picks the opener;
    // missing or of another type it reads as false, and the link opens as a web page.
    if (isSlack)
        SafeURL::openSlackChannel(url);
    else
        SafeURL::openWeb(url);
    return true;
}

} // namespace quellix
