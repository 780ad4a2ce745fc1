/*
 * Checks the notification client alone, over a private bus, against a fake server that records
 * what it receives and can emit signals back. Tests post requests, compare the recorded calls and
 * the reported outcomes, then let the server or a foreign sender raise signals and look at the
 * responses collected by the fixture. The client exists before any server does, so each test
 * decides when one appears, goes away or is replaced. Much of what is checked is the link the
 * client keeps between an identifier of the app and the numeric id given by the server: when it is
 * made, reused and dropped.
 */
#include "platform/LinuxSystemNotifications.h"

#include "notifications-bus/BusTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>
#include <memory>

using namespace quellix;
using namespace quellix::platform;
using namespace std::chrono_literals;

namespace {

// One category with two buttons and one registered with none. A third name, "OTHER", is used below
// without being listed here, to cover an unregistered category.
const QList<NotificationCategory> kCategories{
    {QStringLiteral("PAGE"),
     {{QStringLiteral("ACK"), QStringLiteral("Acknowledge"), true},
      {QStringLiteral("NACK"), QStringLiteral("Unavailable"), false}}},
    {QStringLiteral("QUIET"), {}},
};

// The title is built from the identifier ("esc-1" gives "Title esc-1"), so a recorded call can be
// found by its summary. The same identifier goes into the user info, which lets a response be
// traced to its request.
NotificationRequest request(const QString &identifier, const QString &category = QStringLiteral("PAGE"))
{
    NotificationRequest r;
    r.identifier = identifier;
    r.categoryIdentifier = category;
    r.title = QStringLiteral("Title ") + identifier;
    r.body = QStringLiteral("Body");
    r.userInfo = {{QStringLiteral("type"), QStringLiteral("escalation")}, {QStringLiteral("escalationId"), identifier}};
    return r;
}

// Gives nullopt on a timeout instead of blocking in result(). A comparison with either true or
// false then fails, so a missing answer never passes for "not authorised".
std::optional<bool> awaitFuture(QFuture<bool> future)
{
    if (!test::waitUntil([&] { return future.isFinished(); }, 2min))
        return std::nullopt;
    return future.result();
}

// Holds one client per test and a server that is started on demand. Members are destroyed in
// reverse order, so the client goes before the server it talks to.
class LinuxSystemNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUELLIX_REQUIRE_PRIVATE_BUS();
        client->setCategories(kCategories);
        client->setResponseHandler([this](const NotificationResponse &r) { responses.append(r); });
    }

    // The default list includes "actions" because the client skips posts to a server that lacks
    // it.
    bool startServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")})
    {
        server = std::make_unique<test::FakeNotificationServer>(std::move(capabilities));
        return server->start();
    }

    // Posts and waits for the outcome.
    std::optional<NotificationAddResult::Status> post(const NotificationRequest &r)
    {
        // Stays empty if no outcome comes within 5 s, so comparing it with any status fails.
        std::optional<NotificationAddResult::Status> status;
        client->add(r, [&](NotificationAddResult result) { status = result.status; });
        test::waitUntil([&] { return status.has_value(); }, 5s);
        return status;
    }

    // Finds the id by title, so the title must be one the test has not used for another
    // notification. A return of 0 means that no call was recorded; servers do not hand out 0 as an
    // id.
    uint postAndGetId(const NotificationRequest &r)
    {
        EXPECT_EQ(post(r), NotificationAddResult::Status::posted);
        const auto *call = server->lastNotifyWithSummary(r.title);
        return call ? call->id : 0;
    }

    // Lets signals that should be ignored arrive; a response is then a failure.
    static void settle() { test::waitUntil([] { return false; }, 150ms); }

    // A pointer, so that a test can run with no server at all, or drop one and start another to
    // stand for a restarted server.
    std::unique_ptr<test::FakeNotificationServer> server;
    std::unique_ptr<LinuxSystemNotifications> client =
        std::make_unique<LinuxSystemNotifications>(LinuxSystemNotifications::Options{QDBusConnection::sessionBus(), false});
    QList<NotificationResponse> responses;
};

} // namespace

// One client lives through all three cases, so its answer has to follow the server that is present
// now and not the one seen in an earlier case.
TEST_F(LinuxSystemNotificationsTest, AuthorisedOnlyWithAServerThatOffersActions)
{
    struct Case {
        const char *name;
        std::optional<QStringList> capabilities; // none: no server on the bus
        bool authorised;
    };
    const Case cases[] = {
        {"no server", std::nullopt, false},
        {"server without actions", QStringList{QStringLiteral("body")}, false},
        {"server with actions", QStringList{QStringLiteral("body"), QStringLiteral("actions")}, true},
    };
    for (const Case &c : cases) {
        server.reset();
        if (c.capabilities)
            ASSERT_TRUE(startServer(*c.capabilities)) << c.name;
        else
            ASSERT_TRUE(test::waitUntil([] {
                // Dropping the server object is not taken as proof that the name is free; the case
                // starts only once the bus reports no owner.
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications"));
            }, 2min));
        EXPECT_EQ(awaitFuture(client->authorizationStatus()), c.authorised) << c.name;
        const auto status = post(request(QStringLiteral("esc-1")));
        // Lacking a usable server is reported as skipped. The caller still gets an outcome, so
        // nothing is left waiting.
        EXPECT_EQ(status, c.authorised ? NotificationAddResult::Status::posted : NotificationAddResult::Status::skipped)
            << c.name;
        // For the server without actions the count must be 0: the client decides to skip before it
        // sends anything.
        if (server)
            EXPECT_EQ(server->notifies.size(), c.authorised ? 1 : 0) << c.name;
        // The next case posts the same identifier, so this one is cleared to let it start with
        // nothing delivered.
        client->removeDelivered({QStringLiteral("esc-1")});
    }
}

// The skipped post must leave no trace: the client has to look for a server again, and the count
// of 1 shows that the first request was not queued and sent late.
TEST_F(LinuxSystemNotificationsTest, AServerThatAppearsLaterIsUsed)
{
    EXPECT_EQ(post(request(QStringLiteral("esc-1"))), NotificationAddResult::Status::skipped);
    ASSERT_TRUE(startServer());
    EXPECT_EQ(post(request(QStringLiteral("esc-1"))), NotificationAddResult::Status::posted);
    EXPECT_EQ(server->notifies.size(), 1);
}

TEST_F(LinuxSystemNotificationsTest, NotifyCarriesActionsUrgencyAndFoldedBody)
{
    ASSERT_TRUE(startServer());
    // Actions travel as a flat list of key and label pairs. The body click comes first as
    // "default" with an empty label, then one pair per button, so two buttons give six strings.
    // Urgency is 2 for a time-sensitive request and 1 otherwise. A subtitle is put before the body
    // with a newline between them; an absent one and an empty one both leave plain "Body", with no
    // leading newline.
    struct Case {
        const char *name;
        QString category;
        bool timeSensitive;
        std::optional<QString> subtitle;
        QStringList actions;
        uchar urgency;
        QString body;
    };
    const Case cases[] = {
        {"buttons of the category after the body click", QStringLiteral("PAGE"), true, QStringLiteral("Database down"),
         {QStringLiteral("default"), QString(), QStringLiteral("ACK"), QStringLiteral("Acknowledge"),
          QStringLiteral("NACK"), QStringLiteral("Unavailable")},
         2, QStringLiteral("Database down\nBody")},
        {"category without buttons", QStringLiteral("QUIET"), false, std::nullopt,
         {QStringLiteral("default"), QString()}, 1, QStringLiteral("Body")},
        {"unregistered category", QStringLiteral("OTHER"), false, QString(), {QStringLiteral("default"), QString()}, 1,
         QStringLiteral("Body")},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh identifier per case (id-1, id-2, id-3) keeps each post a new notification, which
        // the check for a replaced id of 0 depends on.
        NotificationRequest r = request(QStringLiteral("id-%1").arg(++n), c.category);
        r.timeSensitive = c.timeSensitive;
        r.subtitle = c.subtitle;
        ASSERT_EQ(post(r), NotificationAddResult::Status::posted) << c.name;
        const auto *call = server->lastNotifyWithSummary(r.title);
        ASSERT_NE(call, nullptr) << c.name;
        EXPECT_EQ(call->actions, c.actions) << c.name;
        EXPECT_EQ(call->hints.value(QStringLiteral("urgency")).value<uchar>(), c.urgency) << c.name;
        // The type is checked apart from the value because value() would also convert an int. The
        // notification protocol defines this hint as a byte, and a server may disregard another
        // type.
        EXPECT_EQ(call->hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>()) << c.name;
        EXPECT_EQ(call->body, c.body) << c.name;
        EXPECT_EQ(call->replacesId, 0u) << c.name;
        EXPECT_EQ(call->appName, QStringLiteral("Quellix")) << c.name;
    }
}

TEST_F(LinuxSystemNotificationsTest, BodyIsEscapedForAServerThatReadsMarkup)
{
    ASSERT_TRUE(startServer({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}));
    ASSERT_EQ(awaitFuture(client->authorizationStatus()), true);
    NotificationRequest r = request(QStringLiteral("esc-1"));
    r.subtitle = QStringLiteral("<b>Checkout</b> & pay");
    r.body = QStringLiteral("a <i>b</i>");
    ASSERT_EQ(post(r), NotificationAddResult::Status::posted);
    // Subtitle and body are both escaped, while the newline that joins them stays as it is. The
    // ampersands that the escaping itself adds are not escaped a second time.
    EXPECT_EQ(server->notifies.last().body, QStringLiteral("&lt;b&gt;Checkout&lt;/b&gt; &amp; pay\na &lt;i&gt;b&lt;/i&gt;"));
}

// A D-Bus string cannot carry NUL (the text would end there) or a lone surrogate (not UTF-8):
// the whole text arrives, those characters replaced.
TEST_F(LinuxSystemNotificationsTest, TextABusStringCannotCarryIsReplacedNotCut)
{
    ASSERT_TRUE(startServer());
    NotificationRequest r = request(QStringLiteral("esc-1"));
    r.title = QStringLiteral("Disk") + QChar(0) + QStringLiteral("full");
    // A high surrogate followed by a plain letter forms no pair, so it alone is replaced and the
    // "x" after it survives.
    r.subtitle = QStringLiteral("db-1") + QChar(0xD800) + QStringLiteral("x");
    // The emoji is a valid surrogate pair in UTF-16 and must arrive intact, so replacing has to
    // look at pairs and not at single code units.
    r.body = QStringLiteral("first") + QChar(0) + QStringLiteral("second \U0001F525");
    ASSERT_EQ(post(r), NotificationAddResult::Status::posted);
    ASSERT_FALSE(server->notifies.isEmpty());
    const auto &call = server->notifies.last();
    EXPECT_EQ(call.summary, QStringLiteral("Disk\uFFFDfull"));
    EXPECT_EQ(call.body, QStringLiteral("db-1\uFFFDx\nfirst\uFFFDsecond \U0001F525"));
}

TEST_F(LinuxSystemNotificationsTest, RepostReplacesAndClearCloses)
{
    ASSERT_TRUE(startServer());
    const uint first = postAndGetId(request(QStringLiteral("esc-1")));
    NotificationRequest newer = request(QStringLiteral("esc-1"));
    // Only the title differs. The identifier decides that this is a repost, so a changed title
    // must not produce a second notification.
    newer.title = QStringLiteral("Newer");
    ASSERT_EQ(post(newer), NotificationAddResult::Status::posted);
    EXPECT_EQ(server->notifies.last().replacesId, first);
    // Still one entry with the old id: the server updated the notification in place.
    EXPECT_EQ(server->shown, QSet<uint>{first});

    // The second identifier has no server id to close. The exact comparison below shows that it
    // causes no call.
    client->removeDelivered({QStringLiteral("esc-1"), QStringLiteral("never-posted")});
    ASSERT_TRUE(test::waitUntil([&] { return !server->closeCalls.isEmpty(); }, 2min));
    EXPECT_EQ(server->closeCalls, QList<uint>{first});
    EXPECT_TRUE(server->shown.isEmpty());

    // Posted again after the clear: a new notification, not a replacement of the closed one.
    ASSERT_EQ(post(request(QStringLiteral("esc-1"))), NotificationAddResult::Status::posted);
    EXPECT_EQ(server->notifies.last().replacesId, 0u);
}

// The three posts follow each other with no event loop run in between, so the second and third
// find the first still waiting for its id. Only the latest waiting request is kept: "Third" pushes
// out "Second", which is reported as skipped at once and so heads the list of outcomes. The first
// post and then the third are reported as posted, which leaves two calls on the server for three
// requests.
TEST_F(LinuxSystemNotificationsTest, RepostAndClearWhileTheFirstPostIsUnansweredStayInOrder)
{
    ASSERT_TRUE(startServer());
    ASSERT_EQ(awaitFuture(client->authorizationStatus()), true);
    QList<NotificationAddResult::Status> outcomes;
    auto record = [&](NotificationAddResult r) { outcomes.append(r.status); };
    NotificationRequest second = request(QStringLiteral("esc-1"));
    second.title = QStringLiteral("Second");
    NotificationRequest third = request(QStringLiteral("esc-1"));
    third.title = QStringLiteral("Third");
    client->add(request(QStringLiteral("esc-1")), record);
    client->add(second, record); // superseded by the third before it is sent
    client->add(third, record);
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.size() == 3; }, 2min));
    EXPECT_EQ(outcomes, (QList<NotificationAddResult::Status>{NotificationAddResult::Status::skipped,
                                                               NotificationAddResult::Status::posted,
                                                               NotificationAddResult::Status::posted}));
    ASSERT_EQ(server->notifies.size(), 2);
    EXPECT_EQ(server->notifies[1].summary, QStringLiteral("Third"));
    // The third request could be sent only after the first was answered, since it needs that id to
    // replace it. Sent earlier, it would have shown up as a second notification.
    EXPECT_EQ(server->notifies[1].replacesId, server->notifies[0].id);
    EXPECT_EQ(server->shown.size(), 1);

    // Cleared before the server answered: closed as soon as the id is known.
    bool posted = false;
    client->add(request(QStringLiteral("esc-2")), [&](NotificationAddResult) { posted = true; });
    // No id is known yet, so the close is owed until the reply brings one. Dropping the clear here
    // would leave the page on screen for good.
    client->removeDelivered({QStringLiteral("esc-2")});
    ASSERT_TRUE(test::waitUntil([&] { return posted && server->closeCalls.size() == 1; }, 2min));
    EXPECT_EQ(server->closeCalls.first(), server->notifies.last().id);
}

// The signal for a click carries just the id and the action key, so the client has to keep the
// user info of each open notification itself. The key "default" is translated to the app's own
// default action identifier, while button keys pass unchanged. A first answer does not end the
// notification; the body click after it is still delivered.
TEST_F(LinuxSystemNotificationsTest, ActionsAndBodyClickComeBackWithTheirUserInfo)
{
    ASSERT_TRUE(startServer());
    const NotificationRequest r = request(QStringLiteral("esc-1"));
    const uint id = postAndGetId(r);
    server->invokeAction(id, QStringLiteral("ACK"));
    server->invokeAction(id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return responses.size() == 2; }, 2min));
    EXPECT_EQ(responses[0], (NotificationResponse{QStringLiteral("ACK"), r.userInfo}));
    EXPECT_EQ(responses[1], (NotificationResponse{SystemNotifications::defaultActionIdentifier(), r.userInfo}));
}

TEST_F(LinuxSystemNotificationsTest, SignalsFromOtherSendersOrForOtherIdsAreIgnored)
{
    ASSERT_TRUE(startServer());
    const uint id = postAndGetId(request(QStringLiteral("esc-1")));
    const uint closedId = postAndGetId(request(QStringLiteral("esc-2")));
    client->removeDelivered({QStringLiteral("esc-2")});
    // Waits until the close has reached the server, so the later click on this id concerns a
    // notification that is truly gone.
    ASSERT_TRUE(test::waitUntil([&] { return server->closeCalls.contains(closedId); }, 2min));

    test::ForeignBusClient foreign;
    ASSERT_TRUE(foreign.connected());
    // The id is the real one, so the sender is the only ground for refusing the signal.
    EXPECT_TRUE(foreign.broadcastActionInvoked(id, QStringLiteral("ACK")));
    // A signal addressed straight to our connection arrives whatever match rules are set, so the
    // filter on the sender cannot be left to the subscription.
    EXPECT_TRUE(foreign.sendActionInvokedTo(QDBusConnection::sessionBus().baseService(), id, QStringLiteral("NACK")));
    // A foreign "closed" must not make us forget the real notification either.
    EXPECT_TRUE(foreign.broadcastNotificationClosed(id, 2));
    // Here the sender is the real server, so the id has to decide.
    server->invokeAction(id + 100, QStringLiteral("ACK"));       // never posted by us
    server->invokeAction(closedId, QStringLiteral("ACK"));       // posted, then closed
    settle();
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(client->isDelivered(QStringLiteral("esc-1")));
    EXPECT_FALSE(client->isDelivered(QStringLiteral("esc-2")));

    // The real owner is still heard for the open notification.
    server->invokeAction(id, QStringLiteral("ACK"));
    ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }, 2min));
    // Waits once more after the first response, so that a late response to one of the ignored
    // signals would break the count of 1.
    settle();
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0].actionIdentifier, QStringLiteral("ACK"));
}

// A notification can end without the client asking for it: the user dismisses it, or the server
// leaves the bus. Either way the link to the id must go, or a repost would try to replace
// something that no longer exists.
TEST_F(LinuxSystemNotificationsTest, ClosedByTheServerOrAnotherOwnerEndsTheNotification)
{
    ASSERT_TRUE(startServer());
    const uint id = postAndGetId(request(QStringLiteral("esc-1")));
    EXPECT_TRUE(client->isDelivered(QStringLiteral("esc-1")));
    server->dismissByUser(id);
    settle();
    EXPECT_FALSE(client->isDelivered(QStringLiteral("esc-1"))) << "closed by the user: nothing left to act on";
    server->invokeAction(id, QStringLiteral("ACK"));
    settle();
    EXPECT_TRUE(responses.isEmpty());
    // After a close by the server a repost is a new notification.
    ASSERT_EQ(post(request(QStringLiteral("esc-1"))), NotificationAddResult::Status::posted);
    EXPECT_EQ(server->notifies.last().replacesId, 0u);
    EXPECT_TRUE(client->isDelivered(QStringLiteral("esc-1")));

    // A new server process takes the name: ids of the old one mean nothing to it.
    const uint oldId = server->notifies.last().id;
    server.reset();
    ASSERT_TRUE(startServer());
    // The signal comes from the present owner of the name, so the sender gives no reason to refuse
    // it. It is ignored because the old ids were dropped along with the old server.
    server->invokeAction(oldId, QStringLiteral("ACK"));
    settle();
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_FALSE(client->isDelivered(QStringLiteral("esc-1")));
}
