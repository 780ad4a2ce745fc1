#include "StoreTestSupport.h"

using namespace quellix;
using namespace quellix::test;

namespace {

const QByteArray kIdentity =
    R"({"identity":{"user_id":"user-fetched","organisation_id":"org","organisation_slug":"acme","user_state":"on_call"}})";

} // namespace

TEST_F(StoreTest, FreshStoreHoldsTheInitialValues)
{
    EXPECT_FALSE(store->hasOnCallSeat().has_value());
    EXPECT_EQ(store->selectedFilter(), IncidentTeamFilter::none());
    EXPECT_EQ(store->capturePinSequence(), 0u);
    EXPECT_EQ(store->fetchSequence(), 0u);
    EXPECT_FALSE(store->currentUserId().has_value());
    EXPECT_FALSE(store->featureAccess().has_value());
    EXPECT_FALSE(store->pinnedIncidentEvents().has_value());
}

TEST_F(StoreTest, ConfigureTakesTheKeychainIdentityAndDefaultsTheFilter)
{
    struct Case {
        const char *name;
        bool keychainIdentity;
        IncidentTeamFilter filterBefore;
        std::optional<QString> expectedUser;
        IncidentTeamFilter expectedFilter;
    };
    const Case cases[] = {
        {"identity, no filter", true, IncidentTeamFilter::none(), QStringLiteral("user-kc"),
         IncidentTeamFilter::participant(QStringLiteral("user-kc"))},
        {"identity, team filter kept", true, IncidentTeamFilter::team(QStringLiteral("t-1")), QStringLiteral("user-kc"),
         IncidentTeamFilter::team(QStringLiteral("t-1"))},
        {"no identity", false, IncidentTeamFilter::none(), std::nullopt, IncidentTeamFilter::none()},
    };
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        if (c.keychainIdentity)
            identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-kc", "org", "acme"));
        else
            identity.source().setProfile(std::nullopt);
        if (c.filterBefore != IncidentTeamFilter::none())
            ASSERT_TRUE(awaitTask(fresh->setFilter(c.filterBefore)).ok()) << c.name;
        QSignalSpy filterChanged(fresh.get(), &IncidentState::selectedFilterChanged);
        const int fetchesBefore = callCount("list-incidents-by-status-json");

        fresh->configure(repository, {});

        EXPECT_EQ(fresh->currentUserId(), c.expectedUser) << c.name;
        EXPECT_EQ(fresh->selectedFilter(), c.expectedFilter) << c.name;
        EXPECT_EQ(filterChanged.size(), c.filterBefore == c.expectedFilter ? 0 : 1) << c.name;
        EXPECT_EQ(callCount("list-incidents-by-status-json"), fetchesBefore) << c.name << ": configure fetched";
    }
    EXPECT_EQ(analytics->events("incident_filter.changed").size(), 1) << "only the explicit team switch is reported";
}

TEST_F(StoreTest, IdentityFetchSetsUserFilterAndSeat)
{
    struct Case {
        const char *name;
        IncidentTeamFilter filterBefore;
        IncidentTeamFilter expectedFilter;
    };
    const auto lead = IncidentTeamFilter::lead(QStringLiteral("role-lead"), QStringLiteral("someone"));
    const Case cases[] = {
        {"none becomes participant", IncidentTeamFilter::none(),
         IncidentTeamFilter::participant(QStringLiteral("user-fetched"))},
        {"lead stays", lead, lead},
    };
    answer("identity-self-json", kIdentity);
    for (const Case &c : cases) {
        auto fresh = std::make_shared<IncidentState>();
        fresh->configure(repository, {});
        if (c.filterBefore != IncidentTeamFilter::none())
            ASSERT_TRUE(awaitTask(fresh->setFilter(c.filterBefore)).ok());
        QSignalSpy loading(fresh.get(), &IncidentState::isLoadingIdentityChanged);

        ASSERT_TRUE(awaitTask(fresh->fetchIdentity()).ok());

        EXPECT_EQ(fresh->currentUserId(), QStringLiteral("user-fetched")) << c.name;
        EXPECT_EQ(fresh->selectedFilter(), c.expectedFilter) << c.name;
        EXPECT_EQ(fresh->hasOnCallSeat(), true) << c.name;
        EXPECT_FALSE(fresh->isLoadingIdentity()) << c.name;
        EXPECT_EQ(loading.size(), 2) << c.name << ": on, then off";
        EXPECT_FALSE(fresh->identityError().has_value()) << c.name;
    }
}

TEST_F(StoreTest, IdentityFailureKeepsTheKnownUserAndPublishesTheError)
{
    identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-kc", "org", "acme"));
    configure();
    fail("identity-self-json");

    ASSERT_TRUE(awaitTask(store->fetchIdentity()).ok());

    EXPECT_EQ(store->currentUserId(), QStringLiteral("user-kc"));
    ASSERT_TRUE(store->identityError().has_value());
    EXPECT_FALSE(store->identityError()->isEmpty());
    EXPECT_FALSE(store->isLoadingIdentity());
    EXPECT_TRUE(logged(QStringLiteral("Identity error: ")));
}

TEST_F(StoreTest, OperationsBeforeConfigureRunNoTool)
{
    ASSERT_TRUE(awaitTask(store->fetchIdentity()).ok());
    EXPECT_EQ(store->identityError(), QStringLiteral("App not initialized"));
    EXPECT_FALSE(store->isLoadingIdentity());

    ASSERT_TRUE(awaitTask(store->fetchMyIncidents()).ok());
    EXPECT_TRUE(store->hasIncidentsError());
    ASSERT_TRUE(awaitTask(store->pinIncident(decodedIncident("inc-1"), std::nullopt)).ok());
    ASSERT_TRUE(awaitTask(store->unpinIncident()).ok());
    ASSERT_TRUE(awaitTask(store->loadPinnedIncidentState()).ok());
    ASSERT_TRUE(awaitTask(store->pinIncidentById(QStringLiteral("inc-1"))).ok());
    ASSERT_TRUE(awaitTask(store->refreshTeams()).ok());
    ASSERT_TRUE(awaitTask(store->refreshIncidentRoles()).ok());

    EXPECT_FALSE(store->pinnedIncident().has_value());
    EXPECT_EQ(log->messagesContaining(QStringLiteral("Repository not initialized")).size(), 4);
    EXPECT_TRUE(logged(QStringLiteral("refreshTeams: repository not initialized")));
    EXPECT_TRUE(logged(QStringLiteral("refreshIncidentRoles: repository not initialized")));
    EXPECT_TRUE(scenario.calls().isEmpty());
}

TEST_F(StoreTest, FullRefreshWithAKnownUserRunsListAndPinSideBySide)
{
    identity.source().setProfile(InMemoryIdentitySource::identityProfile("user-kc", "org", "acme"));
    configure();
    // The list answers late (late enough that a loaded machine's slow spawns still see it
    // running); the pin load must not wait for it.
    answer("list-incidents-by-status-json", R"({"results":{},"available_statuses":[]})", 6000);

    auto refresh = store->refreshAllState();
    EXPECT_TRUE(waitUntil([&] { return callCount("pin-incident-json") > 0; }));
    EXPECT_TRUE(store->isLoadingIncidents()) << "the pin load started while the list fetch was running";
    EXPECT_FALSE(logged(QStringLiteral("Full state refresh complete")));
    EXPECT_TRUE(waitUntil([&] { return callCount("list-incidents-by-status-json") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("Full state refresh complete")); }, std::chrono::minutes(2)));

    EXPECT_FALSE(store->isLoadingIncidents());
    EXPECT_EQ(callCount("identity-self-json"), 0);
}

TEST_F(StoreTest, FullRefreshWithoutAnIdentityRefreshesNothingElse)
{
    configure();
    fail("identity-self-json");

    ASSERT_TRUE(awaitTask(store->refreshAllState()).ok());

    EXPECT_EQ(callCount("identity-self-json"), 1);
    EXPECT_EQ(callCount("list-incidents-by-status-json"), 0);
    EXPECT_EQ(callCount("pin-incident-json"), 0);
    EXPECT_TRUE(logged(QStringLiteral("No user identity, skipping further refresh")));
}
