#include "StoreTestSupport.h"

using namespace quellix;
using namespace quellix::test;

namespace {

const QString kByStatus = QStringLiteral("list-incidents-by-status-json");
const QString kList = QStringLiteral("list-incidents-json");

QJsonObject page(const QStringList &incidentIds, std::optional<qint64> total = std::nullopt,
                 std::optional<QString> after = std::nullopt)
{
    QJsonArray incidents;
    for (const QString &id : incidentIds)
        incidents.append(incidentJson(id));
    QJsonObject meta;
    if (total)
        meta.insert("total_record_count", *total);
    if (after)
        meta.insert("after", *after);
    return QJsonObject{{"incidents", incidents}, {"pagination_meta", meta}};
}

// A by-status answer: the statuses offered and one first page per status id.
QByteArray byStatusOutput(const QJsonArray &statuses, const QJsonObject &results)
{
    return bytes(QJsonObject{{"available_statuses", statuses}, {"results", results}});
}

QByteArray listOutput(const QStringList &incidentIds, std::optional<qint64> total, std::optional<QString> after)
{
    return bytes(page(incidentIds, total, after));
}

QStringList idsOf(const QList<Incident> &incidents)
{
    QStringList ids;
    for (const Incident &incident : incidents)
        ids.append(incident.id);
    return ids;
}

class ListTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        configure();
    }

    // Two statuses, "st-triage" and "st-active", each with one first page.
    void answerTwoSections(int delayMs = 0, const QString &cursor = QStringLiteral("c1")) const
    {
        answer(kByStatus,
               byStatusOutput({statusJson("st-active", "active", 1), statusJson("st-triage", "triage")},
                              {{"st-active", page({"a1", "a2"}, 12, cursor)}, {"st-triage", page({"t1"}, 1)}}),
               delayMs);
    }
    QStringList sectionIds(const QString &statusId) const
    {
        return idsOf(store->statusStates().value(statusId).incidents);
    }
};

} // namespace

TEST_F(ListTest, FirstFetchAsksByCategoryAndFillsTheSections)
{
    answerTwoSections();
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());

    EXPECT_EQ(argsOf(kByStatus), (QStringList{"--page-size", "10", "--status", "active,triage,paused", "--sort-by",
                                              "severity_then_newest_first"}));
    EXPECT_EQ(store->displayedStatusIds(), (QStringList{"st-triage", "st-active"}));
    EXPECT_EQ(idsOf(store->incidents()), (QStringList{"t1", "a1", "a2"}));
    const StatusState active = store->statusStates().value("st-active");
    EXPECT_EQ(active.cursor, QStringLiteral("c1"));
    EXPECT_TRUE(active.hasMore);
    EXPECT_EQ(active.totalCount, 12);
    EXPECT_FALSE(store->statusStates().value("st-triage").hasMore);
    EXPECT_FALSE(store->isLoadingIncidents());
    EXPECT_FALSE(store->hasIncidentsError());
    EXPECT_EQ(store->availableStatusesFetchedAt(), clock.now());
}

TEST_F(ListTest, TwoIdenticalFetchesShareOneToolRun)
{
    answerTwoSections(300);
    auto first = store->fetchMyIncidents();
    auto second = store->fetchMyIncidents();
    const auto firstOutcome = awaitTask(std::move(first));
    const auto secondOutcome = awaitTask(std::move(second));

    ASSERT_TRUE(firstOutcome.ok());
    ASSERT_TRUE(secondOutcome.ok());
    EXPECT_EQ(callCount(kByStatus), 1);
    EXPECT_EQ(store->incidents().size(), 3);

    // Once it has ended, the next request runs the tool again.
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_EQ(callCount(kByStatus), 2);
}

TEST_F(ListTest, FailedSharedFetchReleasesEveryCaller)
{
    fail(kByStatus, 300);
    auto first = store->fetchMyIncidents();
    auto second = store->fetchMyIncidents();
    const auto firstOutcome = awaitTask(std::move(first), std::chrono::minutes(2));
    const auto secondOutcome = awaitTask(std::move(second), std::chrono::minutes(2));

    EXPECT_TRUE(firstOutcome.ok()) << firstOutcome.errorDescription();
    EXPECT_TRUE(secondOutcome.ok()) << secondOutcome.errorDescription();
    EXPECT_EQ(callCount(kByStatus), 1);
    EXPECT_TRUE(store->hasIncidentsError());
    EXPECT_FALSE(store->isLoadingIncidents());
    EXPECT_TRUE(logged(QStringLiteral("Incidents fetch error: ")));
}

TEST_F(ListTest, OvertakenFetchChangesNothing)
{
    struct Case {
        const char *name;
        bool overtakenFails;
    };
    const Case cases[] = {{"overtaken answer", false}, {"overtaken failure", true}};
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        const int before = callCount(kByStatus);
        if (c.overtakenFails)
            fail(kByStatus, 800);
        else
            answer(kByStatus, byStatusOutput({statusJson("st-a", "active")}, {{"st-a", page({"old"})}}), 800);
        auto overtaken = fresh->setFilter(IncidentTeamFilter::team(QStringLiteral("team-a")));
        ASSERT_TRUE(waitUntil([&] { return callCount(kByStatus) > before; })) << c.name;

        answer(kByStatus, byStatusOutput({statusJson("st-b", "triage")}, {{"st-b", page({"new"})}}));
        ASSERT_TRUE(awaitTask(fresh->setFilter(IncidentTeamFilter::team(QStringLiteral("team-b")))).ok()) << c.name;
        QSignalSpy loading(fresh.get(), &IncidentState::isLoadingIncidentsChanged);
        QSignalSpy error(fresh.get(), &IncidentState::hasIncidentsErrorChanged);
        QSignalSpy states(fresh.get(), &IncidentState::statusStatesChanged);
        QSignalSpy statuses(fresh.get(), &IncidentState::availableStatusesChanged);
        ASSERT_TRUE(awaitTask(std::move(overtaken)).ok()) << c.name;

        EXPECT_EQ(idsOf(fresh->incidents()), QStringList{"new"}) << c.name;
        EXPECT_EQ(fresh->displayedStatusIds(), QStringList{"st-b"}) << c.name;
        EXPECT_FALSE(fresh->hasIncidentsError()) << c.name;
        EXPECT_FALSE(fresh->isLoadingIncidents()) << c.name;
        EXPECT_EQ(loading.size() + error.size() + states.size() + statuses.size(), 0) << c.name;
        EXPECT_FALSE(logged(QStringLiteral("Incidents fetch error: "))) << c.name;
    }
}

TEST_F(ListTest, KnownStatusesAreAskedForByIdWithinTheHour)
{
    struct Case {
        const char *name;
        qint64 secondsLater;
        bool byCategory;
    };
    const Case cases[] = {
        {"at once", 0, false},
        {"exactly an hour", 3600, false},
        {"more than an hour", 3601, true},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>([this] { return clock.now(); });
        fresh->configure(repository, {});
        answerTwoSections();
        ASSERT_TRUE(awaitTask(fresh->fetchMyIncidents()).ok()) << c.name;
        clock.advance(c.secondsLater * 1000);

        // The second answer lists other statuses and only one page.
        answer(kByStatus, byStatusOutput({statusJson("st-other", "paused")}, {{"st-active", page({"a3"})}}));
        ASSERT_TRUE(awaitTask(fresh->fetchMyIncidents()).ok()) << c.name;

        const QStringList args = argsOf(kByStatus);
        if (c.byCategory) {
            EXPECT_TRUE(args.contains("--status") && !args.contains("--status-ids")) << c.name;
            EXPECT_EQ(fresh->displayedStatusIds(), QStringList{"st-other"}) << c.name;
            EXPECT_TRUE(fresh->statusStates().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(args.mid(0, 4), (QStringList{"--page-size", "10", "--status-ids", "st-active,st-triage"}))
                << c.name << ": the stored order, not the display order";
            EXPECT_FALSE(args.contains("--status")) << c.name;
            EXPECT_EQ(fresh->displayedStatusIds(), (QStringList{"st-triage", "st-active"})) << c.name;
            EXPECT_EQ(idsOf(fresh->statusStates().value("st-active").incidents), QStringList{"a3"}) << c.name;
            EXPECT_EQ(idsOf(fresh->statusStates().value("st-triage").incidents), QStringList{"t1"})
                << c.name << ": a status missing from the answer keeps its section";
        }
    }
}

TEST_F(ListTest, SectionsFollowCategoryThenRank)
{
    struct Case {
        const char *name;
        QJsonArray statuses;
        QStringList expected;
    };
    const Case cases[] = {
        {"categories and ranks",
         {statusJson("paused", "paused"), statusJson("active-2", "active", 2), statusJson("triage", "triage"),
          statusJson("active-1", "active", 1)},
         {"triage", "active-1", "active-2", "paused"}},
        {"unknown category last", {statusJson("custom", "something-new"), statusJson("closed", "closed")},
         {"closed", "custom"}},
        {"missing rank after ranked, ties keep service order",
         {statusJson("x-norank", "active"), statusJson("y-norank", "active"), statusJson("z-rank", "active", 9)},
         {"z-rank", "x-norank", "y-norank"}},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        answer(kByStatus, byStatusOutput(c.statuses, {}));
        ASSERT_TRUE(awaitTask(fresh->fetchMyIncidents()).ok()) << c.name;
        EXPECT_EQ(fresh->displayedStatusIds(), c.expected) << c.name;
    }
}

TEST_F(ListTest, AnswerWithoutStatusesRemovesEverySectionAndAsksByCategoryAgain)
{
    answerTwoSections();
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    answer(kByStatus, bytes(QJsonObject{{"results", QJsonObject{}}}));
    clock.advance(3601 * 1000);
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_TRUE(store->availableStatuses().isEmpty());
    EXPECT_TRUE(store->statusStates().isEmpty());

    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_TRUE(argsOf(kByStatus).contains("--status"));
}

TEST_F(ListTest, RepeatedStatusIdKeepsItsFirstEntry)
{
    answer(kByStatus, byStatusOutput({statusJson("st-1", "active"), statusJson("st-1", "paused")},
                                     {{"st-1", page({"a1"})}}));
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_EQ(store->statusStates().value("st-1").status.category, QStringLiteral("active"));
    EXPECT_EQ(idsOf(store->incidents()), QStringList{"a1"});
}

TEST_F(ListTest, EqualAnswerEmitsNoListChange)
{
    answerTwoSections();
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    QSignalSpy states(store.get(), &IncidentState::statusStatesChanged);
    QSignalSpy statuses(store.get(), &IncidentState::availableStatusesChanged);
    clock.advance(3601 * 1000);  // asks by category again and gets the same statuses

    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_EQ(callCount(kByStatus), 2);
    EXPECT_EQ(states.size(), 0);
    EXPECT_EQ(statuses.size(), 0);
}

TEST_F(ListTest, LoadMoreMergesPagesWithoutDuplicates)
{
    struct Case {
        const char *name;
        QStringList page;
        std::optional<qint64> pageTotal;
        std::optional<QString> next;
        QStringList expected;
        std::optional<qint64> expectedTotal;
    };
    const Case cases[] = {
        {"repeats dropped, total at least the count", {"a2", "a3", "a3", "a4"}, 1, std::nullopt,
         {"a1", "a2", "a3", "a4"}, 4},
        {"larger total kept, next cursor", {"a3"}, 50, QStringLiteral("c2"), {"a1", "a2", "a3"}, 50},
        {"no total keeps the previous one", {"a3"}, std::nullopt, std::nullopt, {"a1", "a2", "a3"}, 12},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        answerTwoSections();
        ASSERT_TRUE(awaitTask(fresh->fetchMyIncidents()).ok()) << c.name;
        answer(kList, listOutput(c.page, c.pageTotal, c.next));

        ASSERT_TRUE(awaitTask(fresh->loadMoreInStatus("st-active")).ok()) << c.name;

        EXPECT_EQ(argsOf(kList), (QStringList{"--page-size", "10", "--status", "", "--incident-status", "st-active",
                                              "--sort-by", "severity_then_newest_first", "--after", "c1"}))
            << c.name;
        const StatusState state = fresh->statusStates().value("st-active");
        EXPECT_EQ(idsOf(state.incidents), c.expected) << c.name;
        EXPECT_EQ(state.totalCount, c.expectedTotal) << c.name;
        EXPECT_EQ(state.cursor, c.next) << c.name;
        EXPECT_EQ(state.hasMore, c.next.has_value()) << c.name;
        EXPECT_FALSE(state.isLoadingMore) << c.name;
    }
}

TEST_F(ListTest, LoadMoreRunsNothingAtTheEndAndRestoresOnFailure)
{
    answerTwoSections();
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());

    ASSERT_TRUE(awaitTask(store->loadMoreInStatus("st-triage")).ok());  // last page had no cursor
    ASSERT_TRUE(awaitTask(store->loadMoreInStatus("st-unknown")).ok());
    EXPECT_EQ(callCount(kList), 0);

    const StatusState before = store->statusStates().value("st-active");
    fail(kList);
    ASSERT_TRUE(awaitTask(store->loadMoreInStatus("st-active")).ok());
    EXPECT_EQ(store->statusStates().value("st-active"), before);
    EXPECT_TRUE(logged(QStringLiteral("Load more in status st-active error: ")));
}

// A further page fetched for the previous filter or search must not land in the new list.
TEST_F(ListTest, LoadMoreOvertakenByAFilterOrSearchChangeIsDropped)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(IncidentState &)> change;
    };
    const Case cases[] = {
        {"filter", [](IncidentState &s) { return s.setFilter(IncidentTeamFilter::team(QStringLiteral("t-2"))); }},
        {"search",
         [](IncidentState &s) {
             s.setSearchQuery(QStringLiteral("db"));
             return s.fetchMyIncidents();
         }},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        answerTwoSections();
        ASSERT_TRUE(awaitTask(fresh->fetchMyIncidents()).ok()) << c.name;
        const int before = callCount(kList);
        answer(kList, listOutput({"old-filter"}, 99, QStringLiteral("c-old")), 800);
        auto more = fresh->loadMoreInStatus("st-active");
        ASSERT_TRUE(waitUntil([&] { return callCount(kList) > before; })) << c.name;

        // The new list has the same status with other incidents.
        answerTwoSections(0, QStringLiteral("c-new"));
        ASSERT_TRUE(awaitTask(c.change(*fresh)).ok()) << c.name;
        const StatusState fresher = fresh->statusStates().value("st-active");
        ASSERT_TRUE(awaitTask(std::move(more)).ok()) << c.name;

        EXPECT_EQ(fresh->statusStates().value("st-active"), fresher) << c.name;
        EXPECT_FALSE(idsOf(fresh->incidents()).contains("old-filter")) << c.name;
    }
}

TEST_F(ListTest, CollapsedSectionsToggleAndSurviveFetches)
{
    answerTwoSections();
    store->toggleStatusCollapsed("st-active");
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_EQ(store->collapsedStatusIds(), QSet<QString>{"st-active"});
    store->toggleStatusCollapsed("st-gone");
    store->toggleStatusCollapsed("st-gone");
    EXPECT_EQ(store->collapsedStatusIds(), QSet<QString>{"st-active"});
}

TEST_F(ListTest, RunningOperationsOutliveTheLastReference)
{
    answerTwoSections();
    answer("app-state-json", appStateOutput(QStringLiteral("inc-1"), {"ev-1"}), 1500);
    const QPointer<IncidentState> watch = store.get();
    auto fetch = store->fetchMyIncidents();
    store->setPinnedIncident(decodedIncident("inc-1"), std::nullopt, true);  // the prefetch holds it weakly
    store.reset();
    EXPECT_FALSE(watch.isNull()) << "the running list fetch holds the store";

    ASSERT_TRUE(awaitTask(std::move(fetch)).ok());
    EXPECT_TRUE(waitUntil([&] { return watch.isNull(); }));
    // The prefetch answers after the store is gone and leaves it alone.
    ASSERT_TRUE(waitUntil([&] { return callCount("app-state-json") == 1; }));
    const qint64 prefetchPid = scenario.calls(QStringLiteral("app-state-json")).first().pid;
    EXPECT_TRUE(waitUntil([&] { return !processExists(prefetchPid); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(logged(QStringLiteral("Prefetched events")));
}
