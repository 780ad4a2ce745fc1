/*
 * Checks the notification service together with the real client: which buttons and urgency each
 * kind of banner gets on the bus, and what a click on them sets off. Escalations, events and test
 * banners go in at the service or the coordinator, the fake server records the posts, and its
 * signals travel back through the client into the service. The outcome is read from three logs:
 * calls to the escalation repository, the service's callbacks and the URLs opened. The fixture
 * wires the service's clear callback back into the coordinator, so an answered page is also taken
 * off the screen.
 */
#include "platform/LinuxSystemNotifications.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationCoordinator.h"
#include "state/SystemNotificationService.h"

#include "notifications-bus/BusTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeNotificationServer.h"
#include "support/PlatformDoubles.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using namespace std::chrono_literals;

namespace {

// The service posting through the real client to our own server on the private bus, wired to
// a coordinator as the app wires it.
class SystemNotificationServiceBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELLIX_REQUIRE_PRIVATE_BUS();
        ASSERT_TRUE(server.start());
        platform::SystemNotifications::setInstance(&client);
        store->configure(incidents, {});
        service->configure();
        coordinator.addObserver(service);
        // Logs the clear and then passes it on, which closes the loop: an answer makes the service
        // report the escalation as cleared, and the coordinator tells its observers, the service
        // among them.
        service->onEscalationCleared = [this](const QString &id) {
            callbacks.append(QStringLiteral("cleared ") + id);
            coordinator.escalationCleared(id);
        };
        service->onOpenIncident = [this](const QString &id) { callbacks.append(QStringLiteral("open incident ") + id); };
        service->onOpenEscalation = [this](const Escalation &e) { callbacks.append(QStringLiteral("open escalation ") + e.id); };
        service->onTestDismissed = [this] { callbacks.append(QStringLiteral("test dismissed")); };
    }
    // The client is a member and is destroyed after this runs, so the shared pointer to it has to
    // be reset here.
    void TearDown() override { platform::SystemNotifications::setInstance(nullptr); }

    // The id the server gave the newest notification titled `title`.
    uint waitForNotify(const QString &title)
    {
        // Looked up anew at each poll, as the server's list grows while waiting. After 5 s without
        // a match the result is 0, which callers can tell from a real id.
        const FakeNotificationServer::NotifyCall *call = nullptr;
        waitUntil([&] { return (call = server.lastNotifyWithSummary(title)) != nullptr; }, 5s);
        return call ? call->id : 0;
    }

    // The banner's title depends on the link: a linked escalation "a" shows as "INC-a", with
    // "Incident of a" leading the body, while an unlinked "c" shows as "Page c". Tests look posts
    // up by these titles.
    static Escalation escalation(const QString &id, bool linked, std::optional<bool> canAcknowledge)
    {
        Escalation e;
        e.id = id;
        e.title = QStringLiteral("Page ") + id;
        e.canAcknowledge = canAcknowledge;
        e.permalink = QStringLiteral("https://app.example.test/escalations/") + id;
        if (linked) {
            Incident incident;
            incident.id = QStringLiteral("inc-") + id;
            incident.reference = QStringLiteral("INC-") + id;
            incident.name = QStringLiteral("Incident of ") + id;
            e.incident = incident;
        }
        return e;
    }

    static void settle() { waitUntil([] { return false; }, 150ms); }

    // Declared first, so the temporary home is in place before the other members are built and
    // outlives them.
    ScopedTempHome home;
    FakeUrlOpener opener;
    FakeNotificationServer server;
    platform::LinuxSystemNotifications client{{QDBusConnection::sessionBus(), false}};
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    // Built from the two members above it, so it has to stay below them.
    std::shared_ptr<SystemNotificationService> service = SystemNotificationService::create(store, escalations);
    NotificationCoordinator coordinator;
    QStringList callbacks;
};

// The buttons follow from the link and from whether the page can be acknowledged. Linked and
// acknowledgeable offers both acknowledge buttons, linked without a known permission offers
// pinning instead, and an unlinked page offers the browser in place of the incident. "Unavailable"
// is on all three.
TEST_F(SystemNotificationServiceBusTest, EachBannerCarriesItsCategorysButtons)
{
    Incident incident;
    incident.id = QStringLiteral("inc-1");
    incident.reference = QStringLiteral("INC-1");
    incident.name = QStringLiteral("Checkout");
    Event event;
    event.id = QStringLiteral("ev-1");
    event.type = EventType::slackMessage;
    Event hypothesis;
    hypothesis.id = QStringLiteral("ev-2");
    hypothesis.type = EventType::investigationHypothesisUpdate;

    service->escalationPresented(escalation(QStringLiteral("a"), true, true));
    service->escalationPresented(escalation(QStringLiteral("b"), true, std::nullopt));
    service->escalationPresented(escalation(QStringLiteral("c"), false, true));
    service->postTestBanner({QStringLiteral("Test notification"), QStringLiteral("Body")});
    service->eventPresented(incident, event);
    Incident investigated = incident;
    // The reference becomes the title, so the second event needs one of its own to be found apart
    // from the first.
    investigated.reference = QStringLiteral("INC-2");
    service->eventPresented(investigated, hypothesis);

    // The key of the body click, not a body text; it leads each list and is followed by an empty
    // label.
    const QString body = QStringLiteral("default");
    struct Case {
        QString title;
        QStringList actions;
        uchar urgency;
    };
    const Case cases[] = {
        {QStringLiteral("INC-a"),
         {body, "", "ACK_AND_PIN", "Acknowledge and pin", "ACKNOWLEDGE", "Acknowledge", "UNAVAILABLE", "Unavailable"}, 2},
        {QStringLiteral("INC-b"), {body, "", "PIN_INCIDENT", "Pin incident", "UNAVAILABLE", "Unavailable"}, 2},
        {QStringLiteral("Page c"),
         {body, "", "ACKNOWLEDGE", "Acknowledge", "OPEN_IN_BROWSER", "Open in browser", "UNAVAILABLE", "Unavailable"}, 2},
        {QStringLiteral("Test notification"), {body, "", "TEST_OK", "OK, got it"}, 2},
        {QStringLiteral("INC-1"), {body, "", "OPEN_RESOURCE", "Open"}, 1},
    };
    // Six posts: three escalations, the test banner and two events. The table covers five of them,
    // and the hypothesis is checked after the loop.
    ASSERT_TRUE(waitUntil([&] { return server.notifies.size() == 6; }, 2min));
    for (const Case &c : cases) {
        const auto *call = server.lastNotifyWithSummary(c.title);
        ASSERT_NE(call, nullptr) << c.title.toStdString();
        EXPECT_EQ(call->actions, c.actions) << c.title.toStdString();
        EXPECT_EQ(call->hints.value(QStringLiteral("urgency")).value<uchar>(), c.urgency) << c.title.toStdString();
    }
    // The hypothesis has only the body click.
    ASSERT_NE(server.lastNotifyWithSummary(QStringLiteral("INC-2")), nullptr);
    EXPECT_EQ(server.lastNotifyWithSummary(QStringLiteral("INC-2"))->actions, (QStringList{body, ""}));
    // The subtitle leads the body.
    EXPECT_TRUE(server.lastNotifyWithSummary(QStringLiteral("INC-a"))->body.startsWith(QStringLiteral("Incident of a\n")));
}

TEST_F(SystemNotificationServiceBusTest, RepostReplacesAndClearRemoves)
{
    coordinator.escalationFound(escalation(QStringLiteral("a"), true, true));
    const uint id = waitForNotify(QStringLiteral("INC-a"));
    ASSERT_NE(id, 0u);
    coordinator.escalationCleared(QStringLiteral("a")); // nothing held it: the rate limit allows another
    // The whole list is compared, so the clear must cause exactly one close, and for this id.
    ASSERT_TRUE(waitUntil([&] { return server.closeCalls == QList<uint>{id}; }, 2min));

    service->escalationPresented(escalation(QStringLiteral("b"), true, true));
    const uint first = waitForNotify(QStringLiteral("INC-b"));
    // The permission changes from true to false, so the set of buttons changes along with the
    // title. The post must still replace the old one, because the escalation's id is the same.
    Escalation newer = escalation(QStringLiteral("b"), true, false);
    newer.incident->reference = QStringLiteral("INC-b2");
    service->escalationPresented(newer);
    waitForNotify(QStringLiteral("INC-b2"));
    EXPECT_EQ(server.notifies.last().replacesId, first);
    EXPECT_EQ(server.notifies.last().id, first);
    // Only "b" is left: "a" was closed above, and the repost took over the existing entry.
    EXPECT_EQ(server.shown.size(), 1);
}

TEST_F(SystemNotificationServiceBusTest, ButtonsAndBodyClicksAreDispatched)
{
    using A = EscalationAction;
    // Each case presents one escalation, sends one action key and states all the effects:
    // repository calls, callbacks in order and URLs opened. An empty list is a claim too, namely
    // that nothing of that kind happens.
    struct Case {
        const char *name;
        QString escalationId;
        bool linked;
        std::optional<bool> canAcknowledge;
        QString key;
        QList<RecordedAction> recorded;
        QStringList callbacks;
        QList<QUrl> opened;
    };
    // "Acknowledge and pin" records a single ack call carrying the incident's id and then opens
    // the incident. The plain acknowledge records the same call but opens nothing. Opening in the
    // browser also records an ack, without an incident, although the permission is unknown. A body
    // click answers nothing: no call and no clear, just the request to open the escalation.
    const Case cases[] = {
        {"ack and pin", "a1", true, true, "ACK_AND_PIN", {{"a1", QStringLiteral("inc-a1"), A::ack}},
         {"cleared a1", "open incident inc-a1"}, {}},
        {"acknowledge", "a2", true, true, "ACKNOWLEDGE", {{"a2", QStringLiteral("inc-a2"), A::ack}}, {"cleared a2"}, {}},
        {"unavailable", "a3", true, true, "UNAVAILABLE", {{"a3", QStringLiteral("inc-a3"), A::nack}}, {"cleared a3"}, {}},
        {"pin", "b1", true, false, "PIN_INCIDENT", {{"b1", QStringLiteral("inc-b1"), A::pin}},
         {"cleared b1", "open incident inc-b1"}, {}},
        {"open in browser", "c1", false, std::nullopt, "OPEN_IN_BROWSER", {{"c1", std::nullopt, A::ack}}, {"cleared c1"},
         {QUrl("https://app.example.test/escalations/c1")}},
        {"body click", "c2", false, std::nullopt, "default", {}, {"open escalation c2"}, {}},
    };
    for (const Case &c : cases) {
        // The three logs start empty in each case, while the server's list keeps growing; the
        // escalation ids differ, so titles stay unique.
        escalations->calls.clear();
        callbacks.clear();
        opener.opened.clear();
        const Escalation e = escalation(c.escalationId, c.linked, c.canAcknowledge);
        service->escalationPresented(e);
        const uint id = waitForNotify(e.displayTitle());
        ASSERT_NE(id, 0u) << c.name;
        server.invokeAction(id, c.key);
        ASSERT_TRUE(waitUntil([&] { return callbacks.size() == c.callbacks.size(); }, 2min)) << c.name;
        // The wait above ends as soon as the expected number of callbacks is there. This pause
        // gives a surplus one time to arrive and fail the comparisons.
        settle();
        EXPECT_EQ(escalations->calls, c.recorded) << c.name;
        EXPECT_EQ(callbacks, c.callbacks) << c.name;
        EXPECT_EQ(opener.opened, c.opened) << c.name;
        // An answered escalation's notification is closed.
        if (!c.recorded.isEmpty())
            EXPECT_TRUE(waitUntil([&] { return server.closeCalls.contains(id); }, 2min)) << c.name;
    }

    callbacks.clear();
    service->postTestBanner({QStringLiteral("Test notification"), QStringLiteral("Body")});
    const uint test = waitForNotify(QStringLiteral("Test notification"));
    // Both the button and the body click count as dismissing the test banner. The second is still
    // delivered, so the first must not make the client forget the notification.
    server.invokeAction(test, QStringLiteral("TEST_OK"));
    server.invokeAction(test, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return callbacks.size() == 2; }, 2min));
    EXPECT_EQ(callbacks, (QStringList{QStringLiteral("test dismissed"), QStringLiteral("test dismissed")}));
}

TEST_F(SystemNotificationServiceBusTest, AnswersFromAnotherClientAreIgnored)
{
    service->escalationPresented(escalation(QStringLiteral("a"), true, true));
    const uint id = waitForNotify(QStringLiteral("INC-a"));
    ForeignBusClient foreign;
    ASSERT_TRUE(foreign.connected());
    // Both foreign signals carry the real id and a key the banner does offer, so an accepted one
    // would show up as a recorded answer.
    foreign.broadcastActionInvoked(id, QStringLiteral("UNAVAILABLE"));
    foreign.sendActionInvokedTo(QDBusConnection::sessionBus().baseService(), id, QStringLiteral("ACKNOWLEDGE"));
    settle();
    EXPECT_TRUE(escalations->calls.isEmpty());
    EXPECT_TRUE(callbacks.isEmpty());
    // The page also has to stay active: a forged answer must neither reach the repository nor make
    // the service drop an escalation that nobody has answered.
    EXPECT_TRUE(service->activeEscalations().contains(QStringLiteral("a")));
}

} // namespace
