/*
 * Checks the store's filter, search text, lead role and team list. Tests set canned answers for
 * the command-line tool, run a store task to its end, and then compare the store's state with the
 * arguments the tool received, the analytics events and the log. Two themes recur: a repeated
 * equal input causes no second report, and a failed refresh keeps what was known before.
 */
#include "StoreTestSupport.h"

using namespace quellix;
using namespace quellix::test;

namespace {

class FilterTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        configure();
    }
};

} // namespace

TEST_F(FilterTest, FilterChangesAreReportedWithTheirTeam)
{
    // The same id appears twice so that the lookup has to pick one; the first name, Payments, must
    // win.
    answer("list-teams-json", R"({"teams":[{"id":"t-1","name":"Payments"},{"id":"t-1","name":"Second"}]})");
    ASSERT_TRUE(awaitTask(store->refreshTeams()).ok());
    struct Case {
        const char *name;
        IncidentTeamFilter filter;
        QVariantMap expected;  // the event's own properties
    };
    // Each filter differs from the one before it, since an equal one would be ignored and report
    // nothing. That is why "all" stands after a team filter. A team missing from the list is still
    // reported by id, just without a name.
    const Case cases[] = {
        {"known team, first name", IncidentTeamFilter::team("t-1"),
         {{"filter", "team"}, {"team_id", "t-1"}, {"team_name", "Payments"}}},
        {"unknown team", IncidentTeamFilter::team("t-9"), {{"filter", "team"}, {"team_id", "t-9"}}},
        {"all", IncidentTeamFilter::none(), {{"filter", "all"}}},
        {"participating", IncidentTeamFilter::participant("u-1"), {{"filter", "participating"}}},
        {"leading", IncidentTeamFilter::lead("r-1", "u-1"), {{"filter", "leading"}}},
    };
    for (const Case &c : cases) {
        // Taken anew for each case, so the check below means exactly one more fetch per filter
        // change.
        const int fetches = callCount("list-incidents-by-status-json");
        ASSERT_TRUE(awaitTask(store->setFilter(c.filter)).ok()) << c.name;
        EXPECT_EQ(store->selectedFilter(), c.filter) << c.name;
        EXPECT_EQ(callCount("list-incidents-by-status-json"), fetches + 1) << c.name;
        const auto events = analytics->events("incident_filter.changed");
        ASSERT_FALSE(events.isEmpty()) << c.name;
        // Takes the newest event and strips the properties shared between events, leaving those
        // that belong to the filter. The comparison is then exact, so an unexpected extra property
        // fails too.
        QVariantMap own = events.last();
        for (const char *common : {"event_name", "type", "device_id", "app_version", "user_id"})
            own.remove(QString::fromLatin1(common));
        EXPECT_EQ(own, c.expected) << c.name;
    }
}

TEST_F(FilterTest, EqualFilterDoesNothing)
{
    ASSERT_TRUE(awaitTask(store->setFilter(IncidentTeamFilter::team("t-1"))).ok());
    const int fetches = callCount("list-incidents-by-status-json");
    // Created after the first change, so it sees just the repeated one. The analytics count below
    // does include the first, hence 1 and not 0.
    QSignalSpy changed(store.get(), &IncidentState::selectedFilterChanged);

    ASSERT_TRUE(awaitTask(store->setFilter(IncidentTeamFilter::team("t-1"))).ok());

    EXPECT_EQ(callCount("list-incidents-by-status-json"), fetches);
    EXPECT_EQ(analytics->events("incident_filter.changed").size(), 1);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(logged(QStringLiteral("setFilter ignored: already team(id: t-1)")));
}

TEST_F(FilterTest, SearchIsReportedOncePerDistinctText)
{
    struct Step {
        const char *typed;
        bool track;
        int expectedReports;
    };
    // Texts are compared without their outer spaces, so "  abc  " and "abc" give one report.
    // Clearing makes the store forget the reported text, so the next "abc" raises the count to 2.
    const Step steps[] = {
        {"  abc  ", true, 1},  // typed with spaces around, fetched
        {"abc", true, 1},      // the same text again
        {"", false, 1},        // cleared
        {"abc", true, 2},      // searched again after clearing
        {"   ", true, 2},      // only spaces is no search
        {"abd", true, 3},
    };
    for (const Step &s : steps) {
        store->setSearchQuery(QString::fromLatin1(s.typed));
        // The clearing step skips this call, which shows that setting an empty query is enough to
        // forget the last report.
        if (s.track)
            store->trackSearchPerformed();
        EXPECT_EQ(analytics->events("incident_search.performed").size(), s.expectedReports) << "'" << s.typed << "'";
    }
    // Newlines and tabs count as blank too, not just spaces.
    store->setSearchQuery(QStringLiteral(" \n\t"));
    EXPECT_FALSE(store->hasActiveSearch());
    for (const QVariantMap &event : analytics->events("incident_search.performed"))
        EXPECT_FALSE(event.values().contains(QStringLiteral("abc"))) << "the text itself is never sent";
}

TEST_F(FilterTest, SearchTextReachesTheRequestTrimmed)
{
    store->setSearchQuery(QStringLiteral("  db down \n"));
    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    const QStringList args = argsOf("list-incidents-by-status-json");
    ASSERT_TRUE(args.contains("--query"));
    EXPECT_EQ(args.at(args.indexOf("--query") + 1), QStringLiteral("db down"));
    // Trimming applies to the request alone; the stored text stays as typed.
    EXPECT_EQ(store->searchQuery(), QStringLiteral("  db down \n"));
}

TEST_F(FilterTest, LeadRoleIsTheFirstRoleOfTypeLead)
{
    struct Case {
        const char *name;
        QByteArray roles;
        std::optional<QString> expected;
        QString logLine;
    };
    // In the first case r2 has no role type and is passed over, and r3 wins over r4 because it
    // comes first. In the second, "Lead" with a capital does not match "lead". That answer also
    // clears the r3 left by the first case, since a successful answer without a lead role replaces
    // the known one.
    const Case cases[] = {
        {"third of three",
         R"({"incident_roles":[{"id":"r1","name":"Scribe","role_type":"reporter"},{"id":"r2","name":"Comms"},)"
         R"({"id":"r3","name":"Lead","role_type":"lead"},{"id":"r4","name":"Lead 2","role_type":"lead"}]})",
         QStringLiteral("r3"), QStringLiteral("refreshIncidentRoles resolved lead role r3")},
        {"none", R"({"incident_roles":[{"id":"r1","name":"Scribe","role_type":"Lead"}]})", std::nullopt,
         QStringLiteral("refreshIncidentRoles resolved lead role none")},
    };
    for (const Case &c : cases) {
        answer("list-incident-roles-json", c.roles);
        ASSERT_TRUE(awaitTask(store->refreshIncidentRoles()).ok()) << c.name;
        EXPECT_EQ(store->leadRoleID(), c.expected) << c.name;
        EXPECT_TRUE(logged(c.logLine)) << c.name;
    }
    // The last case ended with no lead role, so one is set again to give the failure something to
    // keep.
    answer("list-incident-roles-json", R"({"incident_roles":[{"id":"r3","name":"Lead","role_type":"lead"}]})");
    ASSERT_TRUE(awaitTask(store->refreshIncidentRoles()).ok());
    fail("list-incident-roles-json");
    // The task itself still ends well; the failure shows up in the log.
    ASSERT_TRUE(awaitTask(store->refreshIncidentRoles()).ok());
    EXPECT_EQ(store->leadRoleID(), QStringLiteral("r3")) << "a failure keeps the known role";
    EXPECT_TRUE(logged(QStringLiteral("refreshIncidentRoles error: ")));
}

TEST_F(FilterTest, TeamsKeepTheirOrderAndSurviveAFailure)
{
    answer("list-teams-json", R"({"teams":[{"id":"t-2","name":"Zeta"},{"id":"t-1","name":"Alpha"}]})");
    QSignalSpy loading(store.get(), &IncidentState::isLoadingTeamsChanged);
    ASSERT_TRUE(awaitTask(store->refreshTeams()).ok());
    ASSERT_EQ(store->availableTeams().size(), 2);
    // Zeta stays ahead of Alpha, so the tool's order is kept and not sorted by name or id.
    EXPECT_EQ(store->availableTeams().first().id, QStringLiteral("t-2"));
    // One signal when loading starts and one when it ends.
    EXPECT_EQ(loading.size(), 2);
    EXPECT_TRUE(logged(QStringLiteral("refreshTeams stored 2 teams in state")));

    fail("list-teams-json");
    ASSERT_TRUE(awaitTask(store->refreshTeams()).ok());
    EXPECT_EQ(store->availableTeams().size(), 2);
    // The loading flag must drop after a failure too, or the list would seem to load forever.
    EXPECT_FALSE(store->isLoadingTeams());
    EXPECT_TRUE(logged(QStringLiteral("refreshTeams error: ")));
}
