/*
 * Drives a SystemNotificationService against fake notification, URL and repository doubles and
 * checks what it posts, records, opens and logs. Escalations and events go in through the
 * presented calls, and the resulting requests are read from center. Button presses and body clicks
 * come back through center.respond, and their effects are read from the recorded repository calls,
 * the opened URLs and the callbacks list. Answers are recorded asynchronously, so tests wait for
 * an expected callback, or let a short fixed time pass before asserting that nothing more
 * happened.
 */
#include "base/UITestMode.h"
#include "state/EventBannerText.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationTestSupport.h"
#include "state/SystemNotificationService.h"
#include "support/AwaitTask.h"
#include "support/FakeSystemNotifications.h"
#include "support/JsonFixtures.h"
#include "support/LogCapture.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;
using platform::NotificationAddResult;
using platform::NotificationRequest;

namespace {

// The texts below carry just type and content; the fields shared by the events are filled in here.
// Every decoded event therefore has the id ev-1, which is why the expected identifiers are
// event-ev-1 and hypothesis-ev-1.
Event decodeEvent(const char *text)
{
    QJsonObject object = parseJson(text).toObject();
    object.insert(QStringLiteral("id"), QStringLiteral("ev-1"));
    object.insert(QStringLiteral("occurred_at"), QStringLiteral("2024-05-01T10:00:00Z"));
    object.insert(QStringLiteral("associated_users"), QJsonObject());
    return json::decodeValue<Event>(object);
}

// Has both an author and a detail text. The bold markers are there on purpose: the banner body
// must read "Rolled back the deploy" without them.
const char *kUpdateWithText = R"({"type":"incident_update","content":{"incident_update":{
    "updater":{"user":{"name":"Sam"}},"update_text":{"markdown":"Rolled back **the deploy**"}}}})";
// The empty content leaves no detail text, so the banner has to fall back to the event's own title
// as its body.
const char *kCallStarted = R"({"type":"incident_call_started","content":{}})";
const char *kSlackMessage = R"({"type":"slack_message","content":{}})";
const char *kHypothesis = R"({"type":"investigation_hypothesis_update","content":{"investigation_hypothesis_update":{
    "summary_version_id":"v1","delta":"d","header":"H","body":"b"}}})";

// Fixture with a configured service whose outgoing callbacks all write to one list. Sharing one
// list lets a test check the order across different callbacks, such as an escalation being cleared
// before its incident opens.
class SystemNotificationServiceTest : public LoggingFixture {
protected:
    // The store gets its repository before the service is configured. Configuring already
    // registers the categories and asks for authorization, so each test starts with that done and
    // with the answer possibly still on its way to the log.
    void SetUp() override
    {
        LoggingFixture::SetUp();
        store->configure(incidents, {});
        service->configure();
        service->onOpenIncident = [this](const QString &id) { callbacks.append(QStringLiteral("open incident ") + id); };
        service->onOpenEscalation = [this](const Escalation &e) { callbacks.append(QStringLiteral("open escalation ") + e.id); };
        service->onOpenHypothesisEvent = [this](const Incident &i, const Event &e) {
            callbacks.append(QStringLiteral("open hypothesis ") + i.id + QLatin1Char('/') + e.id);
        };
        service->onEscalationCleared = [this](const QString &id) { callbacks.append(QStringLiteral("cleared ") + id); };
        service->onTestDismissed = [this] { callbacks.append(QStringLiteral("test dismissed")); };
    }
    void TearDown() override
    {
        // The switch is set through a free function and not held by the fixture, so a test that
        // turned it on, or stopped early on a failed assertion, would otherwise leave it on for
        // the next one.
        quellix::testing::setUITestMode(false);
        LoggingFixture::TearDown();
    }

    // The condition is never true, so this waits the full 30 ms. It is meant for checks that
    // nothing further happens, where there is no event to wait for.
    static void settle() { waitUntil([] { return false; }, 30ms); }

    QStringList systemLog() const { return log.messages(QStringLiteral("system-notifications")); }

    // Members are constructed from top to bottom and destroyed in reverse. The service is created
    // from store and escalations, so it has to stay below both; placed above them it would read
    // pointers that aren't constructed yet.
    ScopedTempHome home;
    LogCapture log;
    FakeSystemNotifications center;
    FakeUrlOpener opener;
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<SystemNotificationService> service = SystemNotificationService::create(store, escalations);
    QStringList callbacks;
};

TEST_F(SystemNotificationServiceTest, ConfigureRegistersTheCategoriesAndAsksOnce)
{
    struct Row {
        QString category;
        QStringList actions;
    };
    // Rows are compared by index, so the order of the categories and of the buttons within each
    // one is part of the expectation. HYPOTHESIS has no buttons and can only be clicked on its
    // body.
    const Row rows[] = {
        {QStringLiteral("ESCALATION_ACK"), {QStringLiteral("ACK_AND_PIN"), QStringLiteral("ACKNOWLEDGE"), QStringLiteral("UNAVAILABLE")}},
        {QStringLiteral("ESCALATION_NO_ACK"), {QStringLiteral("PIN_INCIDENT"), QStringLiteral("UNAVAILABLE")}},
        {QStringLiteral("ESCALATION_NO_INCIDENT"), {QStringLiteral("ACKNOWLEDGE"), QStringLiteral("OPEN_IN_BROWSER"), QStringLiteral("UNAVAILABLE")}},
        {QStringLiteral("TEST_NOTIFICATION"), {QStringLiteral("TEST_OK")}},
        {QStringLiteral("EVENT"), {QStringLiteral("OPEN_RESOURCE")}},
        {QStringLiteral("HYPOTHESIS"), {}},
    };
    // Must stop the test on a mismatch, because the loop and the checks after it index into the
    // list.
    ASSERT_EQ(center.categories.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(center.categories[i].identifier, rows[i].category);
        QStringList actions;
        for (const auto &action : center.categories[i].actions)
            actions.append(action.identifier);
        EXPECT_EQ(actions, rows[i].actions) << rows[i].category.toStdString();
    }
    const auto &ackActions = center.categories[0].actions;
    EXPECT_EQ(ackActions[0], (platform::NotificationAction{QStringLiteral("ACK_AND_PIN"), QStringLiteral("Acknowledge and pin"), true}));
    EXPECT_EQ(ackActions[2], (platform::NotificationAction{QStringLiteral("UNAVAILABLE"), QStringLiteral("Unavailable"), false}));
    EXPECT_EQ(center.categories[3].actions[0].title, QStringLiteral("OK, got it"));
    EXPECT_EQ(center.authorizationRequests, 1);
    // The authorization answer may be logged after configure has returned, hence the wait. The
    // comparison that follows is exact, so a second line in this log category would fail it.
    ASSERT_TRUE(waitUntil([&] { return !systemLog().isEmpty(); }, 2min));
    EXPECT_EQ(systemLog(), QStringList{QStringLiteral("Notification authorization granted: true")});

    // The answer is flipped twice after configure to show that the service asks again on each call
    // and doesn't repeat what it learned at startup.
    center.authorized = false;
    EXPECT_EQ(awaitTask(service->areNotificationsAuthorizedNow()).value, false);
    center.authorized = true;
    EXPECT_EQ(awaitTask(service->areNotificationsAuthorizedNow()).value, true);
}

// Checks how the category, the texts and the user info follow from two separate things: whether a
// whole incident is linked, and whether acknowledging is known to be possible.
TEST_F(SystemNotificationServiceTest, EscalationBannerByLinkAndAcknowledgement)
{
    const Incident linked = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-42"), QStringLiteral("Checkout is down"));
    struct Case {
        const char *name;
        std::optional<Incident> incident;
        std::optional<bool> canAcknowledge;
        std::optional<QString> incidentId;
        std::optional<QString> permalink;
        QString category;
        QString title;
        std::optional<QString> subtitle;
        QVariantMap userInfo;
    };
    const QString esc = QStringLiteral("esc-1");
    const QString url = QStringLiteral("https://app.example.test/escalations/esc-1");
    // Just a linked incident with canAcknowledge true gives ESCALATION_ACK; false and unknown both
    // give ESCALATION_NO_ACK. Without a linked incident the category is ESCALATION_NO_INCIDENT,
    // even with an incident id and canAcknowledge true. The escalation's own incidentId wins over
    // the linked one: the second row links inc-1 but carries inc-7, and inc-7 is expected. A
    // missing permalink or incident leaves its key out of the user info.
    const Case cases[] = {
        {"linked, can acknowledge", linked, true, std::nullopt, url, QStringLiteral("ESCALATION_ACK"),
         QStringLiteral("INC-42"), QStringLiteral("Checkout is down"),
         {{"escalationId", esc}, {"type", "escalation"}, {"incidentId", "inc-1"}, {"escalationURL", url}}},
        {"linked, acknowledgement unknown", linked, std::nullopt, QStringLiteral("inc-7"), std::nullopt,
         QStringLiteral("ESCALATION_NO_ACK"), QStringLiteral("INC-42"), QStringLiteral("Checkout is down"),
         {{"escalationId", esc}, {"type", "escalation"}, {"incidentId", "inc-7"}}},
        {"linked, cannot acknowledge", linked, false, std::nullopt, std::nullopt, QStringLiteral("ESCALATION_NO_ACK"),
         QStringLiteral("INC-42"), QStringLiteral("Checkout is down"),
         {{"escalationId", esc}, {"type", "escalation"}, {"incidentId", "inc-1"}}},
        {"incident id only", std::nullopt, true, QStringLiteral("inc-7"), std::nullopt,
         QStringLiteral("ESCALATION_NO_INCIDENT"), QStringLiteral("Escalation esc-1"), std::nullopt,
         {{"escalationId", esc}, {"type", "escalation"}, {"incidentId", "inc-7"}}},
        {"no incident at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("ESCALATION_NO_INCIDENT"), QStringLiteral("Escalation esc-1"), std::nullopt,
         {{"escalationId", esc}, {"type", "escalation"}}},
    };
    for (const Case &c : cases) {
        Escalation e = makeEscalation(esc);
        e.incident = c.incident;
        e.canAcknowledge = c.canAcknowledge;
        e.incidentId = c.incidentId;
        e.permalink = c.permalink;
        // Only the list of posts is emptied. center.shown is kept, so after the loop it tells
        // whether five posts under one identifier ended up as a single banner.
        center.added.clear();
        service->escalationPresented(e);
        ASSERT_EQ(center.added.size(), 1) << c.name;
        const NotificationRequest &r = center.added[0];
        EXPECT_EQ(r.identifier, QStringLiteral("escalation-esc-1")) << c.name;
        EXPECT_EQ(r.categoryIdentifier, c.category) << c.name;
        EXPECT_EQ(r.title, c.title) << c.name;
        EXPECT_EQ(r.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(r.body, e.creatorText()) << c.name;
        EXPECT_TRUE(r.timeSensitive) << c.name;
        EXPECT_EQ(r.userInfo, c.userInfo) << c.name;
    }
    // Presented again and again: one banner, one entry, the newest content.
    EXPECT_EQ(center.shown.size(), 1);
    EXPECT_EQ(service->activeEscalations().size(), 1);
    // The last row has no incident, so this category proves that the newest post replaced the
    // earlier ones.
    EXPECT_EQ(center.shown.value(QStringLiteral("escalation-esc-1")).categoryIdentifier, QStringLiteral("ESCALATION_NO_INCIDENT"));
}

// Compares the two ways of holding posts back: suppression still lets the test banner through,
// UI-test mode doesn't.
TEST_F(SystemNotificationServiceTest, SuppressionAndTheTestBanner)
{
    service->isSuppressed = true;
    service->escalationPresented(makeEscalation(QStringLiteral("esc-1")));
    service->eventPresented(makeIncident(QStringLiteral("inc-1")), decodeEvent(kHypothesis));
    EXPECT_TRUE(center.added.isEmpty());
    // Suppression stops the posting but not the bookkeeping: the escalation and the hypothesis are
    // remembered although no banner was shown.
    EXPECT_TRUE(service->activeEscalations().contains(QStringLiteral("esc-1")));
    EXPECT_TRUE(service->activeHypothesisEvents().contains(QStringLiteral("ev-1")));
    service->escalationCleared(QStringLiteral("esc-1"));
    EXPECT_FALSE(service->activeEscalations().contains(QStringLiteral("esc-1")));
    // The removal is requested even though this escalation was never posted, so clearing doesn't
    // depend on whether suppression was on at the time.
    EXPECT_EQ(center.removed, QStringList{QStringLiteral("escalation-esc-1")});

    // The test banner is posted in notch mode too.
    service->postTestBanner({QStringLiteral("Test notification"), QStringLiteral("Body")});
    // isSuppressed is still true here, so the single entry can only be the test banner.
    ASSERT_EQ(center.added.size(), 1);
    const NotificationRequest &test = center.added[0];
    EXPECT_EQ(test.identifier, QStringLiteral("test-notification"));
    EXPECT_EQ(test.categoryIdentifier, QStringLiteral("TEST_NOTIFICATION"));
    EXPECT_EQ(test.title, QStringLiteral("Test notification"));
    EXPECT_EQ(test.subtitle, std::nullopt);
    EXPECT_TRUE(test.timeSensitive);
    EXPECT_EQ(test.userInfo, (QVariantMap{{QStringLiteral("type"), QStringLiteral("test")}}));
    service->clearTestBanner();
    EXPECT_EQ(center.removed.last(), QStringLiteral("test-notification"));

    // In UI-test mode nothing is posted at all.
    quellix::testing::setUITestMode(true);
    // Suppression is lifted first, so that UI-test mode alone can be what holds back the next two
    // posts. The count stays at 1, the test banner from before.
    service->isSuppressed = false;
    service->postTestBanner({QStringLiteral("Test notification"), QStringLiteral("Body")});
    service->escalationPresented(makeEscalation(QStringLiteral("esc-2")));
    EXPECT_EQ(center.added.size(), 1);
}

// Checks the three text layouts, the choice of resource link and the separate treatment of
// hypotheses, all for one incident that has both a call link and a Slack link.
TEST_F(SystemNotificationServiceTest, EventAndHypothesisBanners)
{
    Incident incident = makeIncident(QStringLiteral("inc-1"), QStringLiteral("INC-42"), QStringLiteral("Checkout is down"));
    incident.callURL = QStringLiteral("https://call.example.test/j/1");
    incident.slackChannelURL = QStringLiteral("https://slack.example.test/archives/C1");
    struct Case {
        const char *name;
        const char *event;
        QString identifier;
        QString category;
        QString title;
        QString subtitle;
        QString body;
        QVariantMap extraInfo; // besides incidentId, eventId and type
    };
    // With a detail text, reference and name share the title, the event's title becomes the
    // subtitle and the detail the body. Without one, the reference is the title, the name the
    // subtitle and the event's title the body. The update links to the Slack channel and the
    // started call to the call. The slack_message event gets no resource keys, although the
    // incident has both links.
    const Case cases[] = {
        {"detail text", kUpdateWithText, QStringLiteral("event-ev-1"), QStringLiteral("EVENT"),
         QStringLiteral("INC-42 \u00B7 Checkout is down"), QStringLiteral("Sam shared an update"),
         QStringLiteral("Rolled back the deploy"),
         {{"resourceURL", "https://slack.example.test/archives/C1"}, {"resourceIsSlack", true}}},
        {"no detail, a call link", kCallStarted, QStringLiteral("event-ev-1"), QStringLiteral("EVENT"),
         QStringLiteral("INC-42"), QStringLiteral("Checkout is down"), decodeEvent(kCallStarted).personalizedTitle(),
         {{"resourceURL", "https://call.example.test/j/1"}, {"resourceIsSlack", false}}},
        {"no resource link", kSlackMessage, QStringLiteral("event-ev-1"), QStringLiteral("EVENT"), QStringLiteral("INC-42"),
         QStringLiteral("Checkout is down"), decodeEvent(kSlackMessage).personalizedTitle(), {}},
        {"hypothesis", kHypothesis, QStringLiteral("hypothesis-ev-1"), QStringLiteral("HYPOTHESIS"), QString(), QString(),
         QString(), {}},
    };
    for (const Case &c : cases) {
        center.added.clear();
        const Event event = decodeEvent(c.event);
        service->eventPresented(incident, event);
        ASSERT_EQ(center.added.size(), 1) << c.name;
        const NotificationRequest &r = center.added[0];
        EXPECT_EQ(r.identifier, c.identifier) << c.name;
        EXPECT_EQ(r.categoryIdentifier, c.category) << c.name;
        EXPECT_FALSE(r.timeSensitive) << c.name;
        // Built from the same inputs as the banner. The hypothesis row leaves its texts empty,
        // which skips the literal comparison, so its title is checked against this value alone.
        const EventBannerText expectedText(incident.reference, incident.name, event);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(r.title, c.title) << c.name;
            EXPECT_EQ(r.subtitle, c.subtitle) << c.name;
            EXPECT_EQ(r.body, c.body) << c.name;
        }
        EXPECT_EQ(r.title, expectedText.title) << c.name;
        // The whole map is compared, so a resource key that turns up without being listed in
        // extraInfo fails the row just as a missing one does.
        QVariantMap info{{"incidentId", "inc-1"},
                         {"eventId", "ev-1"},
                         {"type", c.category == QStringLiteral("HYPOTHESIS") ? "hypothesis" : "event"}};
        info.insert(c.extraInfo);
        EXPECT_EQ(r.userInfo, info) << c.name;
    }
    EXPECT_TRUE(service->activeHypothesisEvents().contains(QStringLiteral("ev-1")));
}

// A refusal is logged as an error for each kind of banner, while a skipped post is reported at
// most once.
TEST_F(SystemNotificationServiceTest, RefusedAndSkippedPostsAreLogged)
{
    center.nextResult = NotificationAddResult::failed(QStringLiteral("server said no"));
    service->escalationPresented(makeEscalation(QStringLiteral("esc-1")));
    service->eventPresented(makeIncident(QStringLiteral("inc-1")), decodeEvent(kSlackMessage));
    service->postTestBanner({QStringLiteral("T"), QStringLiteral("B")});
    EXPECT_TRUE(log.contains(QStringLiteral("system-notifications"), QtCriticalMsg,
                             QStringLiteral("Failed to post escalation notification: server said no")));
    EXPECT_TRUE(log.contains(QStringLiteral("system-notifications"), QtCriticalMsg,
                             QStringLiteral("Failed to post event notification: server said no")));
    EXPECT_TRUE(log.contains(QStringLiteral("system-notifications"), QtCriticalMsg,
                             QStringLiteral("Failed to post test banner: server said no")));
    // The refused escalation stays active, so it can still be found by its id and cleared later.
    EXPECT_TRUE(service->activeEscalations().contains(QStringLiteral("esc-1")));

    // No server that can show buttons: one line for the whole run, however many posts.
    center.nextResult = NotificationAddResult::skipped();
    // Remembers how many lines exist, so the filter below looks only at those written by the three
    // skipped posts and not at the refusals above.
    const int before = systemLog().size();
    for (int i = 0; i < 3; ++i)
        service->escalationPresented(makeEscalation(QStringLiteral("esc-%1").arg(i)));
    const QStringList skippedLines = systemLog().mid(before).filter(QStringLiteral("notification server"));
    EXPECT_LE(skippedLines.size(), 1); // zero when an earlier test of this run already said it
    for (const QString &line : skippedLines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("No notification server with actions"))) << line.toStdString();
}

// A page must reach the user on every desktop: an escalation that cannot be posted (no server,
// one without buttons, a refused post, the UI-test switch) opens its prompt as a click on its
// notification would. Suppressed (the island shows pages) or ended meanwhile, nothing opens.
TEST_F(SystemNotificationServiceTest, AnEscalationThatCannotBePostedOpensItsPromptInstead)
{
    struct Case {
        const char *name;
        NotificationAddResult result;
        bool uiTest;
        bool suppressed;
        bool opens;
    };
    // The UI-test row uses a result of posted, so its prompt opens because of the switch and not
    // because of the center's answer. The suppressed row uses skipped, which opens the prompt in
    // the second row, to show that suppression takes precedence.
    const Case cases[] = {
        {"posted", NotificationAddResult::posted(), false, false, false},
        {"no usable server", NotificationAddResult::skipped(), false, false, true},
        {"refused", NotificationAddResult::failed(QStringLiteral("no")), false, false, true},
        {"UI-test switch", NotificationAddResult::posted(), true, false, true},
        {"suppressed", NotificationAddResult::skipped(), false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        callbacks.clear();
        center.nextResult = c.result;
        quellix::testing::setUITestMode(c.uiTest);
        service->isSuppressed = c.suppressed;
        service->escalationPresented(makeEscalation(QStringLiteral("esc-1")));
        // Compared straight after the call without waiting, so the prompt has to open before
        // escalationPresented returns.
        EXPECT_EQ(callbacks, c.opens ? QStringList{QStringLiteral("open escalation esc-1")} : QStringList{});
        // Every row reuses esc-1; clearing it ends the escalation before the next row presents it
        // again.
        service->escalationCleared(QStringLiteral("esc-1"));
    }
}

// Whether the user can still act on an escalation through its notification: while it is being
// posted or is posted, and while an answer from one of its buttons is being recorded; not once
// the user or the server closed it, nor after it was cleared.
TEST_F(SystemNotificationServiceTest, AnEscalationIsReachableWhileItsNotificationCanBeActedOn)
{
    const QString id = QStringLiteral("esc-1");
    const QString identifier = QStringLiteral("escalation-esc-1");
    EXPECT_FALSE(service->isEscalationReachable(id));
    service->escalationPresented(makeEscalation(id));
    EXPECT_TRUE(service->isEscalationReachable(id));
    // Closing without a button ends reachability at once, but it isn't an answer, so the checks
    // below expect neither a recorded call nor a callback.
    center.close(identifier); // closed without an action: nothing is recorded
    EXPECT_FALSE(service->isEscalationReachable(id));
    settle();
    EXPECT_TRUE(escalations->calls.isEmpty());
    EXPECT_TRUE(callbacks.isEmpty());

    service->escalationPresented(makeEscalation(id)); // offered again: posted again
    EXPECT_TRUE(service->isEscalationReachable(id));
    // The response comes before the close, and that order matters: the close alone would make the
    // escalation unreachable, as shown above. With an answer under way it stays reachable until
    // the cleared callback has arrived.
    center.respond(SystemNotificationService::acknowledge, {{"escalationId", id}, {"type", "escalation"}});
    center.close(identifier); // the server closes it after the button
    EXPECT_TRUE(service->isEscalationReachable(id)) << "the answer is being recorded";
    ASSERT_TRUE(waitUntil([&] { return callbacks.contains(QStringLiteral("cleared esc-1")); }, 2min));
    EXPECT_FALSE(service->isEscalationReachable(id));

    // The third way to end it: cleared from outside while the banner is still up, with no button
    // pressed and no close reported.
    service->escalationPresented(makeEscalation(id));
    service->escalationCleared(id);
    EXPECT_FALSE(service->isEscalationReachable(id));
}

// One response and everything it may cause. Each list is compared in full, so an empty one states
// that the effect must not happen.
struct Dispatch {
    const char *name;
    QString action;
    QVariantMap userInfo;
    QList<RecordedAction> recorded;
    QStringList callbacks;  // in order, once every task has ended
    QStringList pinnedIds;  // what the store was asked to pin
    QList<QUrl> opened;
    QString logLine;        // info or error line expected, empty for none
};

// Runs each button and body click with complete, partial and wrongly typed user info. No
// escalation or event is presented first, so the service has only the action and the map to work
// from.
TEST_F(SystemNotificationServiceTest, ResponsesAreDispatchedByActionAndUserInfo)
{
    const QString esc = QStringLiteral("esc-1");
    const QString inc = QStringLiteral("inc-1");
    const QString escUrl = QStringLiteral("https://app.example.test/e/1");
    // The three maps differ in which ids they hold, and the rows use them to take away one id at a
    // time from the same action.
    const QVariantMap full{{"escalationId", esc}, {"incidentId", inc}, {"type", "escalation"}, {"escalationURL", escUrl}};
    const QVariantMap noIncident{{"escalationId", esc}, {"type", "escalation"}};
    const QVariantMap incidentOnly{{"incidentId", inc}, {"type", "event"}};
    using A = EscalationAction;
    // ACK_AND_PIN needs both ids and does nothing without an incident, while PIN_INCIDENT still
    // pins and opens when only the escalation is missing. OPEN_IN_BROWSER records an
    // acknowledgement without the incident id even though the map has one, and does so even
    // without a link. OPEN_RESOURCE ignores a link that isn't https, but falls back to pinning and
    // opening the incident when there is no link. A body click on an id the service doesn't hold
    // takes that same fallback.
    const Dispatch cases[] = {
        {"ack and pin", "ACK_AND_PIN", full, {{esc, inc, A::ack}}, {"cleared esc-1", "open incident inc-1"}, {inc}, {},
         "Ack+Pin escalation esc-1"},
        {"ack and pin without an incident", "ACK_AND_PIN", noIncident, {}, {}, {}, {}, ""},
        {"acknowledge", "ACKNOWLEDGE", full, {{esc, inc, A::ack}}, {"cleared esc-1"}, {}, {}, "Acknowledged escalation esc-1"},
        {"acknowledge without an incident", "ACKNOWLEDGE", noIncident, {{esc, std::nullopt, A::ack}}, {"cleared esc-1"}, {},
         {}, "Acknowledged escalation esc-1"},
        {"acknowledge without an escalation", "ACKNOWLEDGE", incidentOnly, {}, {}, {}, {}, ""},
        {"unavailable", "UNAVAILABLE", noIncident, {{esc, std::nullopt, A::nack}}, {"cleared esc-1"}, {}, {},
         "Marked escalation esc-1 as unavailable"},
        {"pin", "PIN_INCIDENT", full, {{esc, inc, A::pin}}, {"cleared esc-1", "open incident inc-1"}, {inc}, {},
         "Pinned from escalation esc-1"},
        {"pin without an escalation", "PIN_INCIDENT", incidentOnly, {}, {"open incident inc-1"}, {inc}, {}, ""},
        {"pin without an incident", "PIN_INCIDENT", noIncident, {}, {}, {}, {}, ""},
        {"open in browser", "OPEN_IN_BROWSER", full, {{esc, std::nullopt, A::ack}}, {"cleared esc-1"}, {}, {QUrl(escUrl)},
         "Opened escalation esc-1 in browser"},
        {"open in browser without a link", "OPEN_IN_BROWSER", noIncident, {{esc, std::nullopt, A::ack}}, {"cleared esc-1"}, {},
         {}, "Opened escalation esc-1 in browser"},
        {"open resource", "OPEN_RESOURCE",
         {{"incidentId", inc}, {"resourceURL", "https://call.example.test/j"}, {"resourceIsSlack", false}}, {}, {}, {},
         {QUrl("https://call.example.test/j")}, ""},
        {"open resource that is not https", "OPEN_RESOURCE",
         {{"incidentId", inc}, {"resourceURL", "http://call.example.test/j"}, {"resourceIsSlack", false}}, {}, {}, {}, {}, ""},
        {"open resource without a link", "OPEN_RESOURCE", incidentOnly, {}, {"open incident inc-1"}, {inc}, {}, ""},
        {"test button", "TEST_OK", {{"type", "test"}}, {}, {"test dismissed"}, {}, {}, ""},
        {"body of the test banner", "default", {{"type", "test"}}, {}, {"test dismissed"}, {}, {}, ""},
        {"body of an escalation no longer known", "default", full, {}, {"open incident inc-1"}, {inc}, {}, ""},
        {"body of an event", "default",
         {{"incidentId", inc}, {"eventId", "ev-1"}, {"type", "event"}, {"resourceURL", "https://call.example.test/j"},
          {"resourceIsSlack", false}},
         {}, {}, {}, {QUrl("https://call.example.test/j")}, ""},
        {"body of a hypothesis no longer known", "some-other-key",
         {{"incidentId", inc}, {"eventId", "ev-9"}, {"type", "hypothesis"}}, {}, {"open incident inc-1"}, {inc}, {}, ""},
        {"wrongly typed values count as missing", "ACKNOWLEDGE", {{"escalationId", 7}, {"incidentId", inc}}, {}, {}, {}, {},
         ""},
    };
    for (const Dispatch &c : cases) {
        // All recorders are emptied, so what a row finds in them comes from its own response.
        escalations->calls.clear();
        incidents->appStateRequests.clear();
        opener.opened.clear();
        callbacks.clear();
        center.respond(c.action, c.userInfo);
        const bool expectsWork = !c.recorded.isEmpty() || !c.pinnedIds.isEmpty();
        // The result is ignored on purpose: after a timeout the comparisons below fail and name
        // the row. Rows that expect neither a recording nor a pin skip this and rely on the short
        // wait alone.
        if (expectsWork)
            waitUntil([&] { return callbacks.size() >= c.callbacks.size(); }, 2s);
        // Also needed after a successful wait, because it gives a surplus callback or a second
        // recording time to arrive and fail the exact comparisons.
        settle();
        EXPECT_EQ(escalations->calls, c.recorded) << c.name;
        EXPECT_EQ(callbacks, c.callbacks) << c.name;
        // Pinning is observed at the repository behind the store, so this covers the path from the
        // service through IncidentState.
        EXPECT_EQ(incidents->appStateRequests, c.pinnedIds) << c.name;
        EXPECT_EQ(opener.opened, c.opened) << c.name;
        if (!c.logLine.isEmpty())
            EXPECT_TRUE(log.contains(QStringLiteral("system-notifications"), QtInfoMsg, c.logLine)) << c.name;
    }
}

// A refused answer must not leave the page hanging: it is cleared in the same way as after a
// recorded one, and the error is logged.
TEST_F(SystemNotificationServiceTest, FailedRecordingStillClears)
{
    escalations->fail = true;
    service->escalationPresented(makeEscalation(QStringLiteral("esc-1")));
    // The single callback is compared exactly: UNAVAILABLE clears the escalation but doesn't open
    // the incident, even though the map names one.
    center.respond(QStringLiteral("UNAVAILABLE"), {{"escalationId", "esc-1"}, {"incidentId", "inc-1"}});
    ASSERT_TRUE(waitUntil([&] { return !callbacks.isEmpty(); }, 2min));
    EXPECT_EQ(callbacks, QStringList{QStringLiteral("cleared esc-1")});
    EXPECT_FALSE(service->activeEscalations().contains(QStringLiteral("esc-1")));
    EXPECT_TRUE(log.contains(QStringLiteral("system-notifications"), QtCriticalMsg,
                             QStringLiteral("Failed to mark escalation unavailable: tool said no")));

    // Ack and pin: the incident is pinned locally even though the service refused the answer.
    callbacks.clear();
    // esc-2 was never presented, so both ids come from the user info. The repository is still set
    // to fail.
    center.respond(QStringLiteral("ACK_AND_PIN"), {{"escalationId", "esc-2"}, {"incidentId", "inc-2"}});
    // Waits for both callbacks, since they are expected in a fixed order: the escalation is
    // cleared first and the incident opens second.
    ASSERT_TRUE(waitUntil([&] { return callbacks.size() == 2; }, 2min));
    EXPECT_EQ(callbacks, (QStringList{QStringLiteral("cleared esc-2"), QStringLiteral("open incident inc-2")}));
    EXPECT_EQ(incidents->appStateRequests, QStringList{QStringLiteral("inc-2")});
}

// Counterpart of the rows above for ids no longer known: here both are held by the service, so the
// click opens the item itself instead of pinning and opening its incident.
TEST_F(SystemNotificationServiceTest, BodyClicksOnKnownEscalationsAndHypothesesOpenThemInPlace)
{
    Escalation page = makeEscalation(QStringLiteral("esc-1"));
    page.incidentId = QStringLiteral("inc-1");
    service->escalationPresented(page);
    service->eventPresented(makeIncident(QStringLiteral("inc-1")), decodeEvent(kHypothesis));
    // The map carries an incident id as well, so the test would notice if the click went to the
    // incident instead of the known escalation.
    center.respond(QStringLiteral("default"), {{"escalationId", "esc-1"}, {"incidentId", "inc-1"}, {"type", "escalation"}});
    center.respond(QStringLiteral("default"), {{"eventId", "ev-1"}, {"incidentId", "inc-1"}, {"type", "hypothesis"}});
    settle();
    EXPECT_EQ(callbacks, (QStringList{QStringLiteral("open escalation esc-1"), QStringLiteral("open hypothesis inc-1/ev-1")}));
    // A body click is not an answer. The escalation stays active, nothing is recorded and no
    // incident is pinned, so the user can still respond to it afterwards.
    EXPECT_TRUE(service->activeEscalations().contains(QStringLiteral("esc-1")));
    EXPECT_TRUE(escalations->calls.isEmpty());
    EXPECT_TRUE(incidents->appStateRequests.isEmpty());
}

} // namespace
