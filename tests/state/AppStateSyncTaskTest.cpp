#include "core/CLIIncidentRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "state/AppStateSyncTask.h"
#include "state/IncidentState.h"
#include "SyncTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeSessionTokenManager.h"
#include "support/ManualTimerSource.h"
#include "support/StandinScenario.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;
using test::sync::compact;

namespace {

const QString kMarker = QStringLiteral("2024-05-01T11:58:00Z");

Incident pinnedIncident(const QString &id = QStringLiteral("inc-1"), qint64 externalId = 17)
{
    Incident incident;
    incident.id = id;
    incident.externalId = externalId;
    incident.reference = QStringLiteral("INC-") + QString::number(externalId);
    incident.name = QStringLiteral("Pinned");
    incident.statusCategory = QStringLiteral("active");
    return incident;
}

class AppStateSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useFreshClient();
        tokens->token = QStringLiteral("tok-1");
        store->configure(std::make_shared<CLIIncidentRepository>(), {});
    }
    void TearDown() override
    {
        // Let the store's own background work (pins, unpins) end before the client goes.
        test::waitUntil([] { return false; }, 50ms);
        GoCommandRunner::bootstrap(nullptr);
    }

    // A new tool client: no back-off carried over from an earlier rate limit.
    static void useFreshClient()
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    }
    void respond(const QJsonObject &response, std::chrono::milliseconds delay = 0ms) const
    {
        scenario.set(QStringLiteral("app-state-json"), {.stdoutBytes = compact(response), .delay = delay});
    }
    void probeSays(const QByteArray &json) const
    {
        scenario.set(QStringLiteral("check-app-state-json"), {.stdoutBytes = json});
    }
    void run()
    {
        const auto outcome = test::awaitTask(task->execute({}));
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    }
    // The subcommands run so far, in order.
    QStringList subcommands() const
    {
        QStringList out;
        for (const test::StandinCall &call : scenario.calls())
            out.append(call.args.first());
        return out;
    }
    QStringList lastAppStateArgs() const
    {
        const QList<test::StandinCall> calls = scenario.calls(QStringLiteral("app-state-json"));
        return calls.isEmpty() ? QStringList{} : calls.last().args.mid(1);
    }
    QStringList logLines(const QString &text) const { return sinks.log->messagesContaining(text); }
    QStringList analytics(const QString &name) const { return sinks.analytics->events.filter(name + QLatin1Char(' ')); }

    test::StandinScenario scenario;
    test::sync::ScopedSinks sinks;
    test::ManualClock clock;
    std::shared_ptr<test::FakeSessionTokenManager> tokens = std::make_shared<test::FakeSessionTokenManager>();
    std::shared_ptr<test::ManualTimerSource> timers = std::make_shared<test::ManualTimerSource>();
    std::shared_ptr<AppStateProbeService> probe = std::make_shared<AppStateProbeService>(tokens, timers);
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<test::sync::FakeCoordinator> coordinator = std::make_shared<test::sync::FakeCoordinator>();
    std::shared_ptr<test::sync::FakeNotices> notices = std::make_shared<test::sync::FakeNotices>();
    std::unique_ptr<AppStateSyncTask> task =
        std::make_unique<AppStateSyncTask>(store, coordinator, notices, probe, [this] { return clock.now(); });
};

} // namespace

TEST_F(AppStateSyncTest, FullFetchFirstAndEvery600SecondsQuietUsersOtherwiseCostNothing)
{
    // The clock starts at 12:00:00, when the task was made. Nobody on call, nothing pinned.
    store->updateSeatType(QStringLiteral("viewer"));
    run();
    EXPECT_EQ(subcommands(), QStringList{QStringLiteral("app-state-json")}); // no probe, no cursor
    EXPECT_TRUE(lastAppStateArgs().isEmpty());
    EXPECT_EQ(store->pollCursor(), std::optional<QString>(QStringLiteral("2024-05-01T12:00:00Z")));

    clock.advance(5000);
    run();
    EXPECT_EQ(subcommands().size(), 1); // quiet user with a cursor: no tool run at all

    clock.advance(595000); // 12:10:00, 600 s after the task was made
    run();
    EXPECT_EQ(subcommands(), (QStringList{QStringLiteral("app-state-json"), QStringLiteral("app-state-json")}));
    EXPECT_TRUE(lastAppStateArgs().isEmpty());
    EXPECT_EQ(store->pollCursor(), std::optional<QString>(QStringLiteral("2024-05-01T12:10:00Z")));

    clock.advance(599000); // 599 s after the reset: the cursor stays
    run();
    EXPECT_EQ(subcommands().size(), 2);
}

TEST_F(AppStateSyncTest, QuietUserGateDecidesWhetherTheProbeAndTheFetchRun)
{
    struct Case {
        const char *name;
        std::optional<QString> seatType; // none: never told
        bool pinned;
        std::optional<bool> demo;        // none: no feature access yet
        bool polls;
    };
    const Case cases[] = {
        {"seat unknown: polls like an on-call seat", std::nullopt, false, std::nullopt, true},
        {"no on-call seat", QStringLiteral("viewer"), false, std::nullopt, false},
        {"no on-call seat, demo off", QStringLiteral("viewer"), false, false, false},
        {"on-call seat", QStringLiteral("on_call"), false, std::nullopt, true},
        {"on-call responder", QStringLiteral("on_call_responder"), false, false, true},
        {"something pinned", QStringLiteral("viewer"), true, std::nullopt, true},
        {"demo flag", std::nullopt, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(std::make_shared<CLIIncidentRepository>(), {});
        if (c.seatType)
            fresh->updateSeatType(c.seatType);
        if (c.pinned)
            fresh->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
        if (c.demo) {
            FeatureAccess access;
            access.demo = *c.demo;
            fresh->updateFeatureAccess(access);
        }
        fresh->setPollCursor(QStringLiteral("2024-05-01T11:59:00Z"));
        AppStateSyncTask sync(fresh, coordinator, notices, std::make_shared<AppStateProbeService>(tokens, timers),
                              [this] { return clock.now(); });
        probeSays(R"({"state":"no_events"})");
        const int before = scenario.calls().size();
        ASSERT_TRUE(test::awaitTask(sync.execute({})).ok());
        const QStringList ran = subcommands().mid(before);
        if (!c.polls) {
            EXPECT_TRUE(ran.isEmpty()) << ran.join(QLatin1Char(' ')).toStdString();
            continue;
        }
        EXPECT_EQ(ran, (QStringList{QStringLiteral("check-app-state-json"), QStringLiteral("app-state-json")}));
        QStringList expectedArgs{QStringLiteral("--cursor"), QStringLiteral("2024-05-01T11:59:00Z")};
        if (c.pinned)
            expectedArgs << QStringLiteral("--incident-id") << QStringLiteral("inc-1");
        EXPECT_EQ(lastAppStateArgs(), expectedArgs);
    }
}

TEST_F(AppStateSyncTest, ProbeSkipFetchesNothingAndAFetchConfirmsItsMarker)
{
    store->updateSeatType(QStringLiteral("on_call"));
    store->setPollCursor(QStringLiteral("2024-05-01T11:59:00Z"));
    respond({{QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1"))}}});

    probeSays(R"({"state":"unknown"})");
    run();
    EXPECT_EQ(subcommands(), QStringList{QStringLiteral("check-app-state-json")});
    EXPECT_TRUE(coordinator->escalationsOffered.isEmpty());
    EXPECT_EQ(probe->lastFetchedMarker(), std::nullopt);

    probeSays(R"({"state":"has_events","last_event_at":")" + kMarker.toUtf8() + R"("})");
    run();
    EXPECT_EQ(subcommands().mid(1), (QStringList{QStringLiteral("check-app-state-json"), QStringLiteral("app-state-json")}));
    EXPECT_EQ(lastAppStateArgs(), (QStringList{QStringLiteral("--cursor"), QStringLiteral("2024-05-01T11:59:00Z")}));
    EXPECT_EQ(probe->lastFetchedMarker(), std::optional<QString>(kMarker));
    EXPECT_EQ(coordinator->escalationsOffered, QStringList{QStringLiteral("esc-1")});

    run(); // the marker has not moved: skipped
    EXPECT_EQ(scenario.calls(QStringLiteral("app-state-json")).size(), 1);
    EXPECT_EQ(coordinator->escalationsOffered.size(), 1);
}

TEST_F(AppStateSyncTest, ResponseWithoutContentMovesTheCursorAndOffersEscalationsOnly)
{
    respond({{QStringLiteral("has_content"), false},
             {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_state"), QStringLiteral("on_call")}}},
             {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17)},
             {QStringLiteral("events"), QJsonArray{test::sync::updateEventJson(QStringLiteral("ev-1"), QStringLiteral("2024-05-01T12:00:00Z"))}},
             {QStringLiteral("notices"), QJsonArray{test::sync::noticeJson(QStringLiteral("conflicting_plugin_key"))}},
             {QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1"), QStringLiteral("inc-1")),
                                                        test::sync::escalationJson(QStringLiteral("esc-2"))}}});
    run();
    EXPECT_EQ(store->pollCursor(), std::optional<QString>(QStringLiteral("2024-05-01T12:00:00Z")));
    EXPECT_EQ(logLines(QStringLiteral("[AppStateSync] 1 notice(s): conflicting_plugin_key")).size(), 1);
    EXPECT_EQ(coordinator->escalationsOffered, QStringList{QStringLiteral("esc-1")});
    EXPECT_EQ(analytics(QStringLiteral("escalation.received")),
              QStringList{QStringLiteral(R"(escalation.received {"escalation_id":"esc-1","incident_id":"inc-1"})")});
    EXPECT_EQ(store->hasOnCallSeat(), std::nullopt);
    EXPECT_EQ(store->pinnedIncident(), std::nullopt);
    EXPECT_EQ(store->pinnedIncidentEvents(), std::nullopt);
    EXPECT_TRUE(notices->updates.isEmpty());
}

TEST_F(AppStateSyncTest, ResponseWithContentUpdatesSeatPinEventsAndNotices)
{
    store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
    QJsonObject fresh = test::sync::incidentJson(QStringLiteral("inc-1"), 17);
    fresh.insert(QStringLiteral("name"), QStringLiteral("Renamed by the service"));
    respond({{QStringLiteral("has_content"), true},
             {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_state"), QStringLiteral("on_call")}}},
             {QStringLiteral("incident"), fresh},
             {QStringLiteral("events"), QJsonArray{test::sync::updateEventJson(QStringLiteral("ev-1"), QStringLiteral("2024-05-01T12:00:00Z")),
                                                   test::sync::updateEventJson(QStringLiteral("ev-2"), QStringLiteral("2024-05-01T12:00:01Z"))}},
             {QStringLiteral("notices"), QJsonArray{test::sync::noticeJson(QStringLiteral("a")), test::sync::noticeJson(QStringLiteral("b"))}}});
    run();
    EXPECT_EQ(lastAppStateArgs(), (QStringList{QStringLiteral("--incident-id"), QStringLiteral("inc-1")}));
    EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(true));
    ASSERT_TRUE(store->pinnedIncident());
    EXPECT_EQ(store->pinnedIncident()->name, QStringLiteral("Renamed by the service"));
    ASSERT_TRUE(store->pinnedIncidentEvents());
    ASSERT_EQ(store->pinnedIncidentEvents()->size(), 2);
    EXPECT_EQ(store->pinnedIncidentEvents()->at(1).id, QStringLiteral("ev-2"));
    EXPECT_EQ(notices->updates, (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}}));
    EXPECT_EQ(logLines(QStringLiteral("[AppStateSync] 2 notice(s): a, b")).size(), 1);
}

TEST_F(AppStateSyncTest, APinActionDuringTheFetchKeepsThePinButTakesSeatAndNotices)
{
    store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
    respond({{QStringLiteral("has_content"), true},
             {QStringLiteral("user"), QJsonObject{{QStringLiteral("user_state"), QStringLiteral("on_call")}}},
             {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17, QStringLiteral("closed"))},
             {QStringLiteral("events_last_seen_at"), QStringLiteral("2024-05-01T11:00:00Z")},
             {QStringLiteral("events"), QJsonArray{test::sync::updateEventJson(QStringLiteral("ev-1"), QStringLiteral("2024-05-01T12:00:00Z"))}},
             {QStringLiteral("notices"), QJsonArray{test::sync::noticeJson(QStringLiteral("a"))}}},
            300ms);
    QCoro::Task<void> polling = task->execute({});
    ASSERT_TRUE(scenario.waitForCalls(1));
    QCoro::Task<void> unpinning = store->unpinIncident(); // the user unpins while the fetch runs
    ASSERT_TRUE(test::awaitTask(std::move(polling)).ok());
    ASSERT_TRUE(test::awaitTask(std::move(unpinning)).ok());

    EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(true));
    EXPECT_EQ(notices->updates.size(), 1);
    EXPECT_EQ(store->pinnedIncident(), std::nullopt);
    EXPECT_EQ(store->pinnedIncidentEvents(), std::nullopt);
    EXPECT_TRUE(coordinator->eventsOffered.isEmpty());
    EXPECT_TRUE(logLines(QStringLiteral("reached terminal status")).isEmpty());
    EXPECT_TRUE(analytics(QStringLiteral("incident.pinned_auto_unpinned")).isEmpty());
}

// A page taken off screen without an answer (its notification closed, a notch click) comes back
// at the next poll while the service lists it: that poll fetches, for a quiet user too, even
// when the probe has nothing new to report.
TEST_F(AppStateSyncTest, APageWaitingToBeShownAgainIsFetchedPastTheProbe)
{
    const QByteArray unchanged = R"({"state":"has_events","last_event_at":")" + kMarker.toUtf8() + R"("})";
    respond({{QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1"))}}});
    probeSays(unchanged);
    struct Case {
        const char *name;
        const char *seat;
    };
    for (const Case &c : {Case{"on call", "on_call"}, Case{"quiet", "viewer"}}) {
        SCOPED_TRACE(c.name);
        store->updateSeatType(QString::fromLatin1(c.seat));
        store->setPollCursor(QStringLiteral("2024-05-01T11:59:00Z"));
        ASSERT_TRUE(test::awaitTask(probe->decide()).ok()); // the probe knows the session token
        probe->confirmFetched(kMarker);                      // and nothing is new since the last fetch
        coordinator->escalationsOffered.clear();

        coordinator->awaitsShowing = false;
        int before = scenario.calls().size();
        run();
        EXPECT_FALSE(subcommands().mid(before).contains(QStringLiteral("app-state-json")));
        EXPECT_TRUE(coordinator->escalationsOffered.isEmpty());

        coordinator->awaitsShowing = true;
        before = scenario.calls().size();
        run();
        EXPECT_EQ(subcommands().mid(before), QStringList{QStringLiteral("app-state-json")});
        EXPECT_EQ(coordinator->escalationsOffered, QStringList{QStringLiteral("esc-1")});
    }
}

// An answer with content but no usable user (none at all, or one without "user_state") says
// nothing about the seat: an on-call user stays on call and keeps being polled.
TEST_F(AppStateSyncTest, AnAnswerWithoutAUsableUserKeepsTheSeat)
{
    const QJsonValue users[] = {QJsonValue(QJsonValue::Undefined), QJsonObject{}, QJsonObject{{QStringLiteral("user_state"), QJsonValue()}}};
    int minute = 0;
    for (const QJsonValue &user : users) {
        SCOPED_TRACE(QJsonDocument(QJsonObject{{QStringLiteral("user"), user}}).toJson(QJsonDocument::Compact).toStdString());
        store->updateSeatType(QStringLiteral("on_call"));
        store->setPollCursor(std::nullopt);
        QJsonObject response{{QStringLiteral("has_content"), true}};
        if (!user.isUndefined())
            response.insert(QStringLiteral("user"), user);
        respond(response);
        run();
        EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(true));

        // The next run, with a cursor, still asks the probe, and fetches what it reports.
        probeSays(QStringLiteral(R"({"state":"has_events","last_event_at":"2024-05-01T11:%1:00Z"})")
                      .arg(++minute, 2, 10, QLatin1Char('0'))
                      .toUtf8());
        const int before = scenario.calls().size();
        run();
        EXPECT_EQ(subcommands().mid(before),
                  (QStringList{QStringLiteral("check-app-state-json"), QStringLiteral("app-state-json")}));
    }
}

// The pin changes through the tool while a poll for the old pin is in flight (the pin-state
// check applies it): the poll's answer about the old incident is not applied, so it neither
// puts the old pin back nor, when that incident has ended, unpins the new one in the tool.
TEST_F(AppStateSyncTest, APollForTheOldPinLeavesAPinMadeThroughTheTool)
{
    struct Case {
        const char *name;
        const char *oldStatus;
    };
    const Case cases[] = {{"old incident active", "active"}, {"old incident closed", "closed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
        store->setPollCursor(std::nullopt);
        respond({{QStringLiteral("has_content"), true},
                 {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17, QString::fromLatin1(c.oldStatus))},
                 {QStringLiteral("events"), QJsonArray{test::sync::updateEventJson(QStringLiteral("ev-1"), QStringLiteral("2024-05-01T12:00:00Z"))}}},
                300ms);
        const int pinCallsBefore = scenario.calls(QStringLiteral("pin-incident-json")).size();
        const int pollsBefore = scenario.calls(QStringLiteral("app-state-json")).size();
        QCoro::Task<void> polling = task->execute({});
        ASSERT_TRUE(test::waitUntil([&] { return scenario.calls(QStringLiteral("app-state-json")).size() > pollsBefore; }));
        const QList<Event> toolEvents{};
        store->setPinnedIncident(pinnedIncident(QStringLiteral("inc-2"), 18), toolEvents, false); // the check applies B
        ASSERT_TRUE(test::awaitTask(std::move(polling)).ok());
        test::waitUntil([] { return false; }, 100ms); // a started unpin would have run by now

        EXPECT_EQ(lastAppStateArgs(), (QStringList{QStringLiteral("--incident-id"), QStringLiteral("inc-1")}));
        ASSERT_TRUE(store->pinnedIncident());
        EXPECT_EQ(store->pinnedIncident()->id, QStringLiteral("inc-2"));
        EXPECT_EQ(store->pinnedIncidentEvents(), std::optional<QList<Event>>(toolEvents));
        EXPECT_EQ(scenario.calls(QStringLiteral("pin-incident-json")).size(), pinCallsBefore);

        // The next poll asks about the new pin.
        respond({{QStringLiteral("has_content"), true}});
        store->setPollCursor(std::nullopt);
        run();
        EXPECT_EQ(lastAppStateArgs(), (QStringList{QStringLiteral("--incident-id"), QStringLiteral("inc-2")}));
    }
}

// Every fetch that lists the pages passes the whole list on, so that pages answered elsewhere
// end; an answer without the list says nothing about them.
TEST_F(AppStateSyncTest, TheListOfPagesIsPassedOnOnlyWhenTheAnswerHasIt)
{
    respond({{QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1")),
                                                        test::sync::escalationJson(QStringLiteral("esc-2"))}}});
    run();
    respond({{QStringLiteral("escalations"), QJsonArray{}}});
    store->setPollCursor(std::nullopt);
    run();
    respond({{QStringLiteral("has_content"), false}});
    store->setPollCursor(std::nullopt);
    run();
    EXPECT_EQ(coordinator->listings,
              (QList<QStringList>{{QStringLiteral("esc-1"), QStringLiteral("esc-2")}, QStringList{}}));
}

TEST_F(AppStateSyncTest, TerminalStatusesUnpinInALaterTaskAndOnlyInExactCase)
{
    struct Case {
        const char *category;
        bool unpins;
    };
    const Case cases[] = {{"closed", true},    {"declined", true}, {"canceled", true},  {"Closed", false},
                          {"CANCELED", false}, {"cancelled", false}, {"resolved", false}};
    for (const Case &c : cases) {
        const QString category = QString::fromLatin1(c.category);
        SCOPED_TRACE(c.category);
        sinks.log->clear();
        sinks.analytics->events.clear();
        store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
        respond({{QStringLiteral("has_content"), true},
                 {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17, category)}});
        store->setPollCursor(std::nullopt); // every case fetches, without the probe
        const int unsetsBefore = scenario.calls(QStringLiteral("pin-incident-json")).size();
        run();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!c.unpins) {
            EXPECT_TRUE(store->pinnedIncident());
            EXPECT_TRUE(logLines(QStringLiteral("terminal status")).isEmpty());
            continue;
        }
        EXPECT_TRUE(test::waitUntil([&] { return scenario.calls(QStringLiteral("pin-incident-json")).size() > unsetsBefore; }));
        EXPECT_EQ(store->pinnedIncident(), std::nullopt);
        EXPECT_EQ(scenario.calls(QStringLiteral("pin-incident-json")).last().args.mid(1), QStringList{QStringLiteral("--unset")});
        EXPECT_EQ(logLines(QStringLiteral("[AppStateSync] Pinned incident INC-17 reached terminal status '") + category
                           + QStringLiteral("'; unpinning"))
                      .size(),
                  1);
        EXPECT_EQ(analytics(QStringLiteral("incident.pinned_auto_unpinned")),
                  QStringList{QStringLiteral(R"(incident.pinned_auto_unpinned {"incident_id":"inc-1","status_category":")")
                              + category + QStringLiteral("\"}")});
    }
}

TEST_F(AppStateSyncTest, APinActionBeforeTheUnpinTaskRunsCancelsIt)
{
    store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
    respond({{QStringLiteral("has_content"), true},
             {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17, QStringLiteral("closed"))},
             {QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1"))}}});
    // The escalation is offered after the unpin task was started and before it runs: the user
    // pins another incident from the prompt at that moment.
    QCoro::Task<void> pinning;
    coordinator->onEscalation = [&] { pinning = store->pinIncident(pinnedIncident(QStringLiteral("inc-2"), 18), QList<Event>{}); };
    run();
    ASSERT_TRUE(test::awaitTask(std::move(pinning)).ok());
    QCoreApplication::processEvents();
    ASSERT_TRUE(store->pinnedIncident());
    EXPECT_EQ(store->pinnedIncident()->id, QStringLiteral("inc-2"));
    for (const test::StandinCall &call : scenario.calls(QStringLiteral("pin-incident-json")))
        EXPECT_NE(call.args.mid(1), QStringList{QStringLiteral("--unset")});
}

TEST_F(AppStateSyncTest, MergedPinFollowsTheFirstMergeEventToAnotherIncident)
{
    const QJsonObject mergedInto42 = test::sync::eventJson(
        QStringLiteral("ev-m"), QStringLiteral("incident_update"), QStringLiteral("2024-05-01T12:00:00Z"),
        {{QStringLiteral("new_incident_status"), QJsonObject{{QStringLiteral("category"), QStringLiteral("merged")}}},
         {QStringLiteral("merged_into_incident_external_id"), 42}});
    const QJsonObject mergedIntoItself = test::sync::eventJson(
        QStringLiteral("ev-s"), QStringLiteral("incident_update"), QStringLiteral("2024-05-01T12:00:00Z"),
        {{QStringLiteral("new_incident_status"), QJsonObject{{QStringLiteral("category"), QStringLiteral("merged")}}},
         {QStringLiteral("merged_into_incident_external_id"), 17}});
    const QJsonObject plain = test::sync::updateEventJson(QStringLiteral("ev-p"), QStringLiteral("2024-05-01T12:00:00Z"));
    struct Case {
        const char *name;
        QJsonArray events;
        bool follows;
    };
    const Case cases[] = {
        {"merge event names its own incident", QJsonArray{mergedIntoItself, mergedInto42}, false},
        {"no merge event", QJsonArray{plain}, false},
        {"merge event after another", QJsonArray{plain, mergedInto42}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sinks.log->clear();
        sinks.analytics->events.clear();
        store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
        respond({{QStringLiteral("has_content"), true},
                 {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17, QStringLiteral("merged"))},
                 {QStringLiteral("events"), c.events}});
        store->setPollCursor(std::nullopt); // every case fetches, without the probe
        scenario.set(QStringLiteral("feature-access-json"), {.stdoutBytes = R"({"feature_access":{"investigations":false,"demo":false}})"});
        const int callsBefore = scenario.calls().size();
        run();
        if (!c.follows) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(logLines(QStringLiteral("was merged")).isEmpty());
            EXPECT_EQ(scenario.calls().size(), callsBefore + 1);
            continue;
        }
        EXPECT_EQ(logLines(QStringLiteral("[AppStateSync] Pinned incident INC-17 was merged; following pin to INC-42")).size(), 1);
        EXPECT_EQ(analytics(QStringLiteral("incident.pinned_followed_merge")),
                  QStringList{QStringLiteral(
                      R"(incident.pinned_followed_merge {"source_incident_id":"inc-1","target_external_id":"42"})")});
        // The store now pins the merge target through the tool.
        EXPECT_TRUE(test::waitUntil([&] {
            for (const test::StandinCall &call : scenario.calls().mid(callsBefore + 1)) {
                if (call.args.contains(QStringLiteral("42")))
                    return true;
            }
            return false;
        }));
        // Let that pin end (it refreshes the feature access last) before the test does.
        EXPECT_TRUE(test::waitUntil([&] { return store->featureAccess().has_value(); }));
        test::waitUntil([] { return false; }, 100ms);
    }
}

TEST_F(AppStateSyncTest, FirstEscalationIsOfferedOnEveryFetchUnlessAPromptShows)
{
    QJsonObject withIncident = test::sync::escalationJson(QStringLiteral("esc-1"));
    withIncident.insert(QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-5"), 5));
    respond({{QStringLiteral("escalations"), QJsonArray{withIncident, test::sync::escalationJson(QStringLiteral("esc-2"))}}});
    store->updateSeatType(QStringLiteral("on_call"));

    run();
    run(); // a cursor now: the probe says the marker changed (no_events) and the run fetches again
    EXPECT_EQ(coordinator->escalationsOffered, (QStringList{QStringLiteral("esc-1"), QStringLiteral("esc-1")}));
    EXPECT_EQ(analytics(QStringLiteral("escalation.received")),
              QStringList(2, QStringLiteral(R"(escalation.received {"escalation_id":"esc-1","incident_reference":"INC-5"})")));

    coordinator->showingEscalation = true;
    store->setPollCursor(std::nullopt);
    run();
    EXPECT_EQ(scenario.calls(QStringLiteral("app-state-json")).size(), 3);
    EXPECT_EQ(coordinator->escalationsOffered.size(), 2);
    EXPECT_EQ(analytics(QStringLiteral("escalation.received")).size(), 2);
}

TEST_F(AppStateSyncTest, AtMostOneNewEventNotByTheUserIsOffered)
{
    ASSERT_TRUE(test::awaitTask(store->fetchIdentity()).ok()); // the stand-in's user: "standin-user"
    ASSERT_EQ(store->currentUserId(), std::optional<QString>(QStringLiteral("standin-user")));
    const QString seen = QStringLiteral("2024-05-01T12:00:00Z");
    const QString later = QStringLiteral("2024-05-01T12:00:01Z");
    const QJsonObject copilot = test::sync::eventJson(
        QStringLiteral("copilot"), QStringLiteral("incident_update"), later,
        {{QStringLiteral("updater"), QJsonObject{{QStringLiteral("integration"), QStringLiteral("incident_copilot")}}},
         {QStringLiteral("update_text"), QJsonObject{{QStringLiteral("markdown"), QStringLiteral("x")}}}});
    const QJsonObject callStarted = test::sync::eventJson(QStringLiteral("call"), QStringLiteral("incident_call_started"), later);
    const QJsonObject quietType = test::sync::eventJson(QStringLiteral("quiet"), QStringLiteral("summary_update"), later);
    auto update = [](const char *id, const QString &at, const QString &actor = {}) {
        return test::sync::updateEventJson(QString::fromLatin1(id), at, actor);
    };
    struct Case {
        const char *name;
        QJsonArray events;
        std::optional<QString> eventsLastSeenAt;
        bool inCall = false;
        bool collapsed = true;
        const char *offered = nullptr; // none: nothing offered
    };
    const Case cases[] = {
        {"three new ones: the first", QJsonArray{update("e1", later), update("e2", later), update("e3", later)}, seen, false, true, "e1"},
        {"not newer than last seen", QJsonArray{update("old", QStringLiteral("2024-05-01T11:00:00Z")), update("same", seen), update("new", later)},
         seen, false, true, "new"},
        {"unreadable time counts as new", QJsonArray{update("odd", QStringLiteral("yesterday"))}, seen, false, true, "odd"},
        {"by the user", QJsonArray{update("mine", later, QStringLiteral("standin-user")), update("theirs", later, QStringLiteral("U2"))},
         seen, false, true, "theirs"},
        {"no acting user", QJsonArray{update("nobody", later)}, seen, false, true, "nobody"},
        {"copilot without a user", QJsonArray{copilot, update("after", later)}, seen, false, true, "after"},
        {"call started while in the call", QJsonArray{callStarted, update("after", later)}, seen, true, true, "after"},
        {"call started while not in the call", QJsonArray{callStarted, update("after", later)}, seen, false, true, "call"},
        {"type not marked for notification", QJsonArray{quietType, update("after", later)}, seen, false, true, "after"},
        {"no collapsed delegate", QJsonArray{update("e1", later)}, seen, false, false, nullptr},
        {"no last-seen time", QJsonArray{update("e1", later)}, std::nullopt, false, true, nullptr},
        {"unreadable last-seen time", QJsonArray{update("e1", later)}, QStringLiteral("garbage"), false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sinks.log->clear();
        coordinator->eventsOffered.clear();
        coordinator->someCollapsed = c.collapsed;
        store->setPinnedIncident(pinnedIncident(), QList<Event>{}, false);
        QJsonObject response{{QStringLiteral("has_content"), true},
                             {QStringLiteral("incident"), test::sync::incidentJson(QStringLiteral("inc-1"), 17)},
                             {QStringLiteral("events"), c.events},
                             {QStringLiteral("current_user_in_active_call_session"), c.inCall}};
        if (c.eventsLastSeenAt)
            response.insert(QStringLiteral("events_last_seen_at"), *c.eventsLastSeenAt);
        respond(response);
        store->setPollCursor(std::nullopt); // every case fetches
        run();
        if (c.offered)
            EXPECT_EQ(coordinator->eventsOffered, (QList<QPair<QString, QString>>{{QStringLiteral("inc-1"), QString::fromLatin1(c.offered)}}));
        else
            EXPECT_TRUE(coordinator->eventsOffered.isEmpty());
    }
    EXPECT_EQ(logLines(QStringLiteral("Failed to parse eventsLastSeenAt date: garbage")).size(), 1);
}

TEST_F(AppStateSyncTest, FailedFetchLeavesCursorMarkerAndStoreAsTheyWere)
{
    struct Case {
        const char *name;
        test::StandinBehaviour behaviour;
        const char *logLine;
    };
    const Case cases[] = {
        {"rate limited", {.stderrBytes = "RATE_LIMITED retry_after=30", .exitStatus = 1},
         "[AppStateSync] Rate limited — backing off, will retry"},
        {"unavailable", {.stderrBytes = "UNAVAILABLE", .exitStatus = 1},
         "[AppStateSync] Service unavailable (503) — backing off, will retry"},
        {"command failed", {.stderrBytes = "boom", .exitStatus = 3}, "[AppStateSync] Error: "},
        {"undecodable output", {.stdoutBytes = "{\"escalations\": 5}"}, "[AppStateSync] Error: "},
    };
    store->updateSeatType(QStringLiteral("on_call"));
    probeSays(R"({"state":"has_events","last_event_at":")" + kMarker.toUtf8() + R"("})");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useFreshClient();
        sinks.log->clear();
        store->setPollCursor(QStringLiteral("C0"));
        scenario.set(QStringLiteral("app-state-json"), c.behaviour);
        run();
        EXPECT_EQ(logLines(QString::fromUtf8(c.logLine)).size(), 1);
        EXPECT_EQ(store->pollCursor(), std::optional<QString>(QStringLiteral("C0")));
        EXPECT_EQ(probe->lastFetchedMarker(), std::nullopt);
        EXPECT_TRUE(coordinator->escalationsOffered.isEmpty());
    }

    // The next run asks again from the same point.
    respond({{QStringLiteral("escalations"), QJsonArray{test::sync::escalationJson(QStringLiteral("esc-1"))}}});
    run();
    EXPECT_EQ(lastAppStateArgs(), (QStringList{QStringLiteral("--cursor"), QStringLiteral("C0")}));
    EXPECT_EQ(probe->lastFetchedMarker(), std::optional<QString>(kMarker));
    EXPECT_EQ(store->pollCursor(), std::optional<QString>(QStringLiteral("2024-05-01T12:00:00Z")));
}
