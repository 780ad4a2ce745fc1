#include "core/CLIIncidentRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "state/FeatureAccessSyncTask.h"
#include "state/IncidentState.h"
#include "state/PinStateCheckTask.h"
#include "state/UserStateSyncTask.h"
#include "SyncTestSupport.h"
#include "support/AwaitTask.h"
#include "support/StandinScenario.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;
using test::sync::compact;

namespace {

class PeriodicTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
        // The empty second argument means the store gets no scheduler to adjust.
        store->configure(repository, {});
    }
    void TearDown() override
    {
        // The predicate is never true, so this waits the full 50 ms. It has to come before the
        // runner is taken away, or late work would find none.
        test::waitUntil([] { return false; }, 50ms); // the store's own background work ends
        GoCommandRunner::bootstrap(nullptr);
    }

    void run(ScheduledTask &task)
    {
        // The tasks log their own errors, so even a run whose tool call fails is expected to end
        // normally here. A failed assertion leaves this helper and not the calling test.
        const auto outcome = test::awaitTask(task.execute({}));
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
    }
    // Pins through the tool, as a user of the tool outside the app would.
    void toolPins(const QString &incidentId)
    {
        // Goes past the store, which learns of the pin when a check next reads it. This is itself
        // a pin-incident-json call, so take any call count after it.
        ASSERT_TRUE(test::awaitTask(repository->pinIncident(incidentId)).ok());
    }
    void toolUnpins() { ASSERT_TRUE(test::awaitTask(repository->unpinIncident()).ok()); }
    // What "app-state-json --incident-id <id>" prints: the incident and two events.
    void appStateHas(const QString &incidentId, qint64 externalId, std::chrono::milliseconds delay = 0ms) const
    {
        scenario.set(QStringLiteral("app-state-json"),
                     {.stdoutBytes = compact({{QStringLiteral("incident"), test::sync::incidentJson(incidentId, externalId)},
                                              {QStringLiteral("events"),
                                               QJsonArray{test::sync::updateEventJson(QStringLiteral("ev-1"), QStringLiteral("2024-05-01T12:00:00Z")),
                                                          test::sync::updateEventJson(QStringLiteral("ev-2"), QStringLiteral("2024-05-01T12:00:05Z"))}}}),
                      .delay = delay});
    }
    QStringList subcommandsSince(int from) const
    {
        // Each entry holds the subcommand with its arguments, as in "app-state-json --incident-id
        // inc-7", so a comparison covers arguments and order as well.
        QStringList out;
        for (const test::StandinCall &call : scenario.calls().mid(from))
            out.append(call.args.join(QLatin1Char(' ')));
        return out;
    }
    QStringList logLines(const QString &text) const { return sinks.log->messagesContaining(text); }

    test::StandinScenario scenario;
    test::sync::ScopedSinks sinks;
    std::shared_ptr<CLIIncidentRepository> repository = std::make_shared<CLIIncidentRepository>();
    // The tasks take the store and the coordinator as weak pointers; these shared pointers keep
    // both alive for them.
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<test::sync::FakeCoordinator> coordinator = std::make_shared<test::sync::FakeCoordinator>();
    // Declared last because members are initialised in order and this one is built from the three
    // above.
    PinStateCheckTask check{store, coordinator, repository};
};

} // namespace

TEST_F(PeriodicTaskTest, PinCheckRunsOnlyWhileEverySurfaceIsCollapsedAndNoPromptShows)
{
    struct Case {
        bool allCollapsed;
        bool showingEscalation;
        bool runs;
    };
    // All four combinations of the two flags. {true, true} is collapsed with a prompt showing,
    // which is enough to hold the check back.
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "collapsed " << c.allCollapsed << ", prompt " << c.showingEscalation);
        coordinator->allCollapsed = c.allCollapsed;
        coordinator->showingEscalation = c.showingEscalation;
        const int before = scenario.calls().size();
        run(check);
        // Nothing is pinned, so a check that runs stops after one call, the pin read. One that
        // holds back makes no call at all.
        EXPECT_EQ(subcommandsSince(before), c.runs ? QStringList{QStringLiteral("pin-incident-json")} : QStringList{});
    }
}

TEST_F(PeriodicTaskTest, PinMadeThroughTheToolIsMirroredInOneRunWithItsEvents)
{
    toolPins(QStringLiteral("inc-7"));
    appStateHas(QStringLiteral("inc-7"), 7);
    int before = scenario.calls().size();
    run(check);
    // The order counts: the pin read supplies the id for the fetch, and the feature access is read
    // after both.
    EXPECT_EQ(subcommandsSince(before), (QStringList{QStringLiteral("pin-incident-json"),
                                                     QStringLiteral("app-state-json --incident-id inc-7"),
                                                     QStringLiteral("feature-access-json")}));
    ASSERT_TRUE(store->pinnedIncident());
    EXPECT_EQ(store->pinnedIncident()->id, QStringLiteral("inc-7"));
    // The events fetched with the incident are kept, not blanked until the next poll.
    ASSERT_TRUE(store->pinnedIncidentEvents());
    QStringList eventIds;
    for (const Event &event : *store->pinnedIncidentEvents())
        eventIds.append(event.id);
    EXPECT_EQ(eventIds, (QStringList{QStringLiteral("ev-1"), QStringLiteral("ev-2")}));
    EXPECT_EQ(check.lastFetchedIncidentId(), std::optional<QString>(QStringLiteral("inc-7")));
    EXPECT_EQ(logLines(QStringLiteral("[PinStateCheck] Now pinning incident inc-7, fetching incident")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("[PinStateCheck] Updated pin state for INC-7")).size(), 1);

    before = scenario.calls().size();
    run(check);
    run(check);
    // The store mirrors inc-7 by now, so two more runs cost two pin reads and no second fetch.
    EXPECT_EQ(subcommandsSince(before), QStringList(2, QStringLiteral("pin-incident-json")));

    // The tool's pin is cleared: the next run clears the store and refreshes the feature access.
    toolUnpins();
    // Counted after the unpin, which is a tool call of its own.
    before = scenario.calls().size();
    run(check);
    EXPECT_EQ(subcommandsSince(before), (QStringList{QStringLiteral("pin-incident-json"), QStringLiteral("feature-access-json")}));
    EXPECT_EQ(store->pinnedIncident(), std::nullopt);
    EXPECT_EQ(store->pinnedIncidentEvents(), std::nullopt);
    EXPECT_EQ(check.lastFetchedIncidentId(), std::nullopt);
    EXPECT_EQ(logLines(QStringLiteral("[PinStateCheck] No longer pinning an incident, clearing state")).size(), 1);
}

TEST_F(PeriodicTaskTest, PinWhoseIncidentTheFetchDoesNotReturnIsReportedOnEveryRun)
{
    toolPins(QStringLiteral("inc-7"));
    // The fetch succeeds but its answer has no "incident" key, which is a different path from a
    // failing tool.
    scenario.set(QStringLiteral("app-state-json"), {.stdoutBytes = R"({"events":[]})"});
    run(check);
    run(check);
    // No id is remembered as fetched, so the second run tries again and logs again: two runs, two
    // lines.
    EXPECT_EQ(logLines(QStringLiteral("[PinStateCheck] Expected incident inc-7 in app state but got nil")).size(), 2);
    EXPECT_EQ(store->pinnedIncident(), std::nullopt);
    EXPECT_EQ(check.lastFetchedIncidentId(), std::nullopt);
}

TEST_F(PeriodicTaskTest, PinCheckFailuresAreLoggedAndChangeNothing)
{
    struct Case {
        const char *name;
        const char *subcommand;
    };
    const Case cases[] = {{"pin read fails", "pin-incident-json"}, {"incident fetch fails", "app-state-json"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sinks.log->clear();
        // The first case leaves this subcommand scripted to fail, and toolPins() needs it to work.
        scenario.clear(QStringLiteral("pin-incident-json"));
        toolPins(QStringLiteral("inc-7"));
        appStateHas(QStringLiteral("inc-7"), 7);
        // Has to follow the two set-up calls: toolPins() would hit the failure in the first case,
        // and appStateHas() would overwrite it in the second.
        scenario.set(QString::fromLatin1(c.subcommand), {.stderrBytes = "boom", .exitStatus = 3});
        run(check);
        EXPECT_EQ(logLines(QStringLiteral("[PinStateCheck] Error: ")).size(), 1);
        EXPECT_EQ(store->pinnedIncident(), std::nullopt);
        EXPECT_EQ(check.lastFetchedIncidentId(), std::nullopt);
    }
}

// An unpin in the app while the check waits for the tool, at either of its two tool runs: the
// check's answer is older than the user's action and is dropped.
TEST_F(PeriodicTaskTest, UnpinInTheAppWhileTheCheckWaitsDropsItsResult)
{
    struct Case {
        const char *name;
        const char *slowSubcommand;
        int callsBeforeUnpin; // the slow run has started
        int incidentFetches;
    };
    // By the time of the unpin the first case has made one call, the pin read, and the second has
    // made two, the pin read and the fetch.
    const Case cases[] = {
        {"while it reads the tool's pin", "pin-incident-json", 1, 0},
        {"while it fetches the incident", "app-state-json", 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenario.clear(QStringLiteral("pin-incident-json"));
        scenario.clear(QStringLiteral("app-state-json"));
        const int before = scenario.calls().size();
        Incident shown;
        shown.id = QStringLiteral("inc-1");
        // The store shows inc-1 while the tool will answer inc-7, so the check has a difference to
        // act on.
        store->setPinnedIncident(shown, QList<Event>{}, false);
        const bool slowRead = QLatin1String(c.slowSubcommand) == QLatin1String("pin-incident-json");
        scenario.set(QStringLiteral("pin-incident-json"),
                     {.stdoutBytes = R"({"incident_id":"inc-7"})", .delay = slowRead ? 300ms : 0ms});
        appStateHas(QStringLiteral("inc-7"), 7, slowRead ? 0ms : 300ms);

        // The coroutine starts at once and runs to its first wait, so the check is under way
        // before it is awaited.
        QCoro::Task<void> checking = check.execute({});
        // Unpinning before the slow run has started would test an ordinary check and not an
        // overtaken one.
        ASSERT_TRUE(scenario.waitForCalls(before + c.callsBeforeUnpin));
        QCoro::Task<void> unpinning = store->unpinIncident();
        ASSERT_TRUE(test::awaitTask(std::move(checking)).ok());
        ASSERT_TRUE(test::awaitTask(std::move(unpinning)).ok());

        EXPECT_EQ(store->pinnedIncident(), std::nullopt);
        // This counts over both cases. It works because the first adds no fetch; a case placed
        // after the second would need its own starting count.
        EXPECT_EQ(scenario.calls(QStringLiteral("app-state-json")).size(), c.incidentFetches);
        EXPECT_EQ(check.lastFetchedIncidentId(), std::nullopt);
    }
}

TEST_F(PeriodicTaskTest, UserStateSyncSetsTheSeatTypeAndKeepsItOnFailure)
{
    UserStateSyncTask sync(store);
    EXPECT_EQ(sync.id(), QStringLiteral("user-state-sync"));
    scenario.set(QStringLiteral("user-state-json"), {.stdoutBytes = R"({"user":{"user_state":"on_call_responder"}})"});
    run(sync);
    EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(true));

    scenario.set(QStringLiteral("user-state-json"), {.stderrBytes = "boom", .exitStatus = 3});
    run(sync);
    // A failed read keeps the last known value; it does not fall back to unknown.
    EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(true));
    EXPECT_EQ(logLines(QStringLiteral("[UserStateSync] Error: ")).size(), 1);

    scenario.set(QStringLiteral("user-state-json"), {.stdoutBytes = R"({"user":{"user_state":"viewer"}})"});
    run(sync);
    // A false here means the seat type is known, unlike an empty optional.
    EXPECT_EQ(store->hasOnCallSeat(), std::optional<bool>(false));
}

TEST_F(PeriodicTaskTest, FeatureAccessSyncAppliesTheFlags)
{
    FeatureAccessSyncTask sync(store);
    scenario.set(QStringLiteral("feature-access-json"),
                 {.stdoutBytes = R"({"feature_access":{"investigations":true,"demo":false}})"});
    run(sync);
    ASSERT_TRUE(store->featureAccess());
    EXPECT_TRUE(store->featureAccess()->investigations);
    EXPECT_EQ(scenario.calls(QStringLiteral("feature-access-json")).size(), 1);
}

TEST_F(PeriodicTaskTest, TasksWithoutTheirStoreOrCoordinatorDoNothing)
{
    std::weak_ptr<IncidentState> gone;
    {
        auto transient = std::make_shared<IncidentState>();
        // Only this weak pointer outlives the block, so it has expired when the tasks below
        // receive it.
        gone = transient;
    }
    PinStateCheckTask withoutStore(gone, coordinator, repository);
    PinStateCheckTask withoutCoordinator(store, std::weak_ptr<SyncNotifications>(), repository);
    UserStateSyncTask userState(gone);
    FeatureAccessSyncTask featureAccess(gone);
    for (ScheduledTask *task : std::initializer_list<ScheduledTask *>{&withoutStore, &withoutCoordinator, &userState, &featureAccess})
        run(*task);
    // No starting count is needed, since neither the fixture's set-up nor these four runs may call
    // the tool.
    EXPECT_TRUE(scenario.calls().isEmpty());
}
