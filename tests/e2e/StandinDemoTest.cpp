// The stand-in's demo organisation, read through the app's own repositories: every answer
// decodes into the app's records, filters and paging agree with one another, the pinned
// incident's timeline grows on the demo's clock, and a page stays until it is answered.
#include "core/CLIIncidentRepository.h"
#include "core/EscalationRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "model/AppStateResponse.h"
#include "model/CheckAppStateResult.h"
#include "core/CLIClientError.h"
#include "support/AwaitTask.h"
#include "support/StandinScenario.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace quellix;
using namespace std::chrono_literals;

namespace {

class StandinDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    }
    // The runner is process-wide, so it is cleared to keep later tests from running commands
    // through this fixture's client.
    void TearDown() override { GoCommandRunner::bootstrap(nullptr); }

    // Replaces the whole configuration. The file is flushed when the QFile goes out of scope, so
    // the next command reads complete text. A failed ASSERT leaves this helper but not the calling
    // test.
    void configure(const QByteArray &demoJson) const
    {
        QFile file(scenario.path() + QStringLiteral("/demo.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(demoJson);
    }
    void requestPage(const QByteArray &token) const
    {
        QFile file(scenario.path() + QStringLiteral("/state/page-request"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(token);
    }

    // Runs a task to its end and unwraps the value. A failure is recorded without stopping the
    // test, and the caller then gets a default-constructed T, so T has to be default-constructible
    // and callers still assert on what they dereference. For void the return is compiled out.
    template <typename T>
    T await(QCoro::Task<T> task)
    {
        auto outcome = test::awaitTask(std::move(task));
        EXPECT_TRUE(outcome.ok()) << outcome.errorDescription();
        if constexpr (!std::is_void_v<T>)
            return outcome.value ? std::move(*outcome.value) : T{};
    }
    AppStateResponse appState(std::optional<QString> pinned = std::nullopt)
    {
        return await(repository.fetchAppState(std::move(pinned)));
    }
    // Reads the small change-check answer. The tests compare whole results, so a difference in any
    // compared field counts as a change.
    CheckAppStateResult marker() { return await(GoCommandRunner::run<CheckAppStateResult>(QStringLiteral("check-app-state-json"), {})); }

    test::StandinScenario scenario;
    CLIIncidentRepository repository;
    CLIEscalationRepository escalations;
};

TEST_F(StandinDemoTest, ListsIncidentsInSeveralStatusesWithFiltersAndPaging)
{
    configure(R"({"incidents": 60, "page_after_s": null})");
    const QString user = await(repository.fetchIdentity()).userId;
    ASSERT_FALSE(user.isEmpty());
    const QList<Team> teams = await(repository.fetchTeams());
    const QList<IncidentRole> roles = await(repository.fetchIncidentRoles());
    ASSERT_GE(teams.size(), 2);
    const auto lead = std::find_if(roles.begin(), roles.end(), [](const IncidentRole &r) { return r.roleType == QStringLiteral("lead"); });
    // The lead filter below dereferences this iterator for the role's id, so a missing role has to
    // end the test here.
    ASSERT_NE(lead, roles.end());

    const QStringList categories{QStringLiteral("active"), QStringLiteral("triage"), QStringLiteral("paused")};
    // Ten per page is small against 60 incidents, which gives the cursor loop below something to
    // follow.
    const IncidentsByStatusPage all = await(repository.fetchIncidentsByStatus({}, categories, 10, IncidentTeamFilter::none(), {}, {}));
    ASSERT_TRUE(all.availableStatuses);
    QSet<QString> seenCategories;
    for (const IncidentStatus &status : *all.availableStatuses) {
        EXPECT_TRUE(categories.contains(status.category)) << status.name.toStdString();
        seenCategories.insert(status.category);
    }
    // Each category seen was checked to be a requested one, so three distinct ones mean that none
    // of the requested categories is missing.
    EXPECT_EQ(seenCategories.size(), 3);

    // Each bucket: sorted by severity, its total and cursor consistent with paging to the end.
    qint64 listed = 0;
    QSet<qint64> seenBuckets;
    // The map's key is a status id: it selects the bucket when fetching further pages and has to
    // equal the status id of each incident in it.
    for (auto it = all.pages.begin(); it != all.pages.end(); ++it) {
        const IncidentsPage &first = it.value();
        ASSERT_TRUE(first.totalCount);
        QList<Incident> incidents = first.incidents;
        std::optional<QString> cursor = first.nextCursor;
        while (cursor) {
            const IncidentsPage more = await(repository.fetchMoreIncidents(10, {}, {it.key()}, IncidentTeamFilter::none(), {}, *cursor, {}));
            // Ends the test if a cursor leads to an empty page; otherwise a tool that kept handing
            // out cursors would hold this loop forever.
            ASSERT_FALSE(more.incidents.isEmpty());
            incidents += more.incidents;
            cursor = more.nextCursor;
        }
        EXPECT_EQ(incidents.size(), *first.totalCount) << it.key().toStdString();
        // Ranks may repeat but not rise. The pages were joined first, so the order is also checked
        // across page boundaries.
        for (qsizetype i = 1; i < incidents.size(); ++i)
            EXPECT_GE(incidents[i - 1].severity->rank, incidents[i].severity->rank);
        // Severities carry the bucket that the badges draw, and the demo shows several.
        for (const Incident &incident : std::as_const(incidents)) {
            ASSERT_TRUE(incident.severity);
            ASSERT_TRUE(incident.severity->bucketedRank) << incident.severity->name.toStdString();
            EXPECT_GE(*incident.severity->bucketedRank, 1);
            EXPECT_LE(*incident.severity->bucketedRank, 4);
            seenBuckets.insert(*incident.severity->bucketedRank);
            if (incident.severity->name == QStringLiteral("Critical"))
                EXPECT_EQ(incident.severity->iconName(), QStringLiteral("severity-critical"));
        }
        for (const Incident &incident : std::as_const(incidents))
            EXPECT_EQ(incident.incidentStatus.id, it.key());
        listed += incidents.size();
    }
    EXPECT_GT(listed, 30);  // closed incidents are not in these categories
    EXPECT_GE(seenBuckets.size(), 3);

    // Each filter narrows the list to a non-empty part of it.
    struct Case {
        const char *name;
        IncidentTeamFilter filter;
        QString query;
    };
    const QList<Case> cases{
        {"participant", IncidentTeamFilter::participant(user), {}},
        {"lead", IncidentTeamFilter::lead(lead->id, user), {}},
        {"team", IncidentTeamFilter::team(teams.first().id), {}},
        {"search", IncidentTeamFilter::none(), QStringLiteral("checkout")},
    };
    for (const Case &c : cases) {
        // The categories are those of the unfiltered count, so total and listed can be compared. A
        // page size of 100 exceeds the demo's 60 incidents, so the name check below sees each
        // match without paging.
        const IncidentsByStatusPage narrowed = await(repository.fetchIncidentsByStatus({}, categories, 100, c.filter, c.query, {}));
        qint64 total = 0;
        for (const IncidentsPage &page : narrowed.pages)
            total += *page.totalCount;
        EXPECT_GT(total, 0) << c.name;
        EXPECT_LT(total, listed) << c.name;
        if (!c.query.isEmpty()) {
            for (const IncidentsPage &page : narrowed.pages)
                for (const Incident &incident : page.incidents)
                    EXPECT_TRUE(incident.name.contains(c.query, Qt::CaseInsensitive)) << incident.name.toStdString();
        }
    }
}

TEST_F(StandinDemoTest, PinnedIncidentTimelineGrowsAndTheChangeMarkerFollows)
{
    configure(R"({"pinned_events": 5, "event_every_s": 0.3, "page_after_s": null})");
    const std::optional<QString> pinned = await(repository.getPinnedIncidentId());
    ASSERT_TRUE(pinned);
    const AppStateResponse first = appState(pinned);
    ASSERT_TRUE(first.incident);
    EXPECT_EQ(first.incident->id, *pinned);
    EXPECT_TRUE(first.hasContent);
    ASSERT_TRUE(first.eventsLastSeenAt);
    ASSERT_GE(first.events.size(), 5);
    const CheckAppStateResult before = marker();

    // Two more events at 0.3 s apart need about 0.6 s. The limit of two minutes is only an upper
    // bound for slow machines, as the wait ends once the condition holds.
    ASSERT_TRUE(test::waitUntil([&] { return appState(pinned).events.size() >= first.events.size() + 2; }, 2min));
    const AppStateResponse later = appState(pinned);
    // Newest first; the new ones are newer than what the user has seen, and notify.
    EXPECT_GT(later.events.first().occurredAt, *first.eventsLastSeenAt);
    EXPECT_GT(later.events.first().occurredAt, later.events.last().occurredAt);
    // One of the two newest events is enough, so the test does not depend on which of them is of a
    // kind that notifies.
    EXPECT_TRUE(later.events.first().shouldShowNotification() || later.events.at(1).shouldShowNotification());
    EXPECT_NE(marker(), before);

    // Unpinned through the tool: no incident any more, and the pin stays off.
    await(repository.unpinIncident());
    EXPECT_EQ(await(repository.getPinnedIncidentId()), std::nullopt);
    EXPECT_FALSE(appState().incident);
}

TEST_F(StandinDemoTest, QuietDemoKeepsItsChangeMarker)
{
    configure(R"({"event_every_s": 0, "page_after_s": null})");
    const CheckAppStateResult first = marker();
    // Two markers without any event would also be equal, so there has to be a real event time for
    // the comparison to mean something.
    ASSERT_TRUE(first.lastEventAt);
    // The condition is never true, so this is a plain wait and its result is ignored. It lasts as
    // long as one event interval in the growing-timeline test.
    test::waitUntil([] { return false; }, 300ms);  // time passes, nothing changes
    EXPECT_EQ(marker(), first);
    EXPECT_TRUE(appState().escalations.isEmpty());
}

TEST_F(StandinDemoTest, PageStaysUntilAnsweredAndAHarnessCanAskForMore)
{
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        test::StandinScenario fresh;  // a new demo clock and state for each case
        QFile file(fresh.path() + QStringLiteral("/demo.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A delay of 0 makes the page due at the first poll. The second variant leaves out the
        // incident record and the link, but the page still carries an incident id, which the
        // acknowledgement needs.
        file.write(linked ? R"({"page_after_s": 0})" : R"({"page_after_s": 0, "page_linked": false, "page_permalink": false})");
        file.close();

        const AppStateResponse paged = appState();
        ASSERT_EQ(paged.escalations.size(), 1);
        const Escalation page = paged.escalations.first();
        EXPECT_EQ(page.canAcknowledge, std::optional<bool>(true));
        ASSERT_TRUE(page.incidentId);
        EXPECT_EQ(page.incident.has_value(), linked);
        EXPECT_EQ(page.permalinkURL().has_value(), linked);
        // value(0) yields a default escalation for an empty list, so a vanished page shows as a
        // failed comparison and not as an out-of-range access.
        EXPECT_EQ(appState().escalations.value(0).id, page.id);  // still there on the next poll

        await(escalations.recordAction(page.id, page.incidentId, EscalationAction::ack));
        EXPECT_TRUE(appState().escalations.isEmpty());

        QFile request(fresh.path() + QStringLiteral("/state/page-request"));
        ASSERT_TRUE(request.open(QIODevice::WriteOnly));
        // The token becomes the end of the new page's id, so "b7" gives "esc-demo-b7". The list
        // then holds one entry, which shows that the acknowledged page did not return.
        request.write("b7");
        request.close();
        const AppStateResponse again = appState();
        ASSERT_EQ(again.escalations.size(), 1);
        EXPECT_EQ(again.escalations.first().id, QStringLiteral("esc-demo-b7"));

        // Every print of a page is logged with its time, for latency measurements.
        QFile printed(fresh.path() + QStringLiteral("/state/pages-printed.jsonl"));
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        // Trimming first keeps the final newline from producing an empty extra entry.
        const QList<QByteArray> lines = printed.readAll().trimmed().split('\n');
        // The three prints are the first poll, the repeat that found the page still there, and the
        // poll after the request. The poll after the acknowledgement had no page to print.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("escalation_id")).toString(),
                  QStringLiteral("esc-demo-b7"));
        const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
        EXPECT_GT(last.value(QStringLiteral("printed_at_ms")).toDouble(), 0);
        // The time the answer's last byte was written, at or after the time it took the page.
        EXPECT_GE(last.value(QStringLiteral("written_at_ms")).toDouble(), last.value(QStringLiteral("printed_at_ms")).toDouble());
    }
}

TEST_F(StandinDemoTest, RejectsAConfigurationItCannotUse)
{
    // Calls the client directly, without a repository in between, so that the tool's exit status
    // can be read from the error.
    auto client = std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable());
    // Three kinds of mistake: a value of the wrong type, an unknown key, and text that does not
    // parse. Each has to be refused and not replaced by defaults.
    for (const QByteArray bad : {QByteArray(R"({"incidents": "many"})"), QByteArray(R"({"colour": 1})"),
                                 QByteArray("not json")}) {
        configure(bad);
        const auto outcome = test::awaitTask(client->run(QStringLiteral("app-state-json"), {}));
        // Empty when the run succeeded or failed with another error type, so the ASSERT below
        // covers both before the status is read.
        const auto error = outcome.errorAs<CLIClientError>();
        ASSERT_TRUE(error) << bad.toStdString();
        EXPECT_EQ(error->status(), 70) << bad.toStdString();
    }
}

} // namespace
