// The account-level results: marker check, session token, identity, user state, feature access.
#include "model/CheckAppStateResult.h"
#include "model/FeatureAccessResponse.h"
#include "model/IdentityResponse.h"
#include "model/IssueSessionTokenResult.h"
#include "model/JsonDecode.h"
#include "model/UserStateResponse.h"

#include <functional>
#include <gtest/gtest.h>

using namespace quellix;

// Any string is accepted as the state, and markerState() then maps it by exact spelling. "UNKNOWN"
// and "stale" decode without error but give no marker, the same as a missing or null state,
// whereas "unknown" is a marker in its own right and must not be confused with an empty one.
TEST(AccountResultsTest, MarkerStateIsMatchedExactly)
{
    const struct {
        const char *json;
        std::optional<AppStateMarkerState> marker;
    } cases[] = {
        {R"({})", std::nullopt},
        {R"({"state":null})", std::nullopt},
        {R"({"state":"has_events","last_event_at":"2024-05-01T10:00:00Z"})", AppStateMarkerState::hasEvents},
        {R"({"state":"no_events"})", AppStateMarkerState::noEvents},
        {R"({"state":"unknown"})", AppStateMarkerState::unknown},
        {R"({"state":"UNKNOWN"})", std::nullopt},
        {R"({"state":"stale"})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::decodeDocument<CheckAppStateResult>(c.json).markerState(), c.marker) << c.json;

    const auto empty = json::decodeDocument<CheckAppStateResult>("{}");
    EXPECT_FALSE(empty.lastEventAt);
    EXPECT_FALSE(empty.state);
    // The tolerance covers unfamiliar strings, not other JSON types: the number 1 fails the
    // decode.
    EXPECT_THROW(json::decodeDocument<CheckAppStateResult>(R"({"state":1})"), DecodeError);
}

TEST(AccountResultsTest, RequiredAndOptionalKeysOfTheAccountRecords)
{
    const auto identity = json::decodeDocument<IdentityResponse>(
        R"({"identity":{"user_id":"u1","organisation_id":"o1","organisation_slug":"acme"}})");
    EXPECT_EQ(identity.identity.organisationSlug, "acme");
    EXPECT_FALSE(identity.identity.userEmail);
    EXPECT_FALSE(identity.identity.userState);
    const auto full = json::decodeDocument<IdentityResponse>(
        R"({"identity":{"user_id":"u1","organisation_id":"o1","organisation_slug":"acme",
            "user_email":"a@acme.test","user_state":"on_call"}})");
    EXPECT_EQ(full.identity.userEmail, "a@acme.test");
    EXPECT_EQ(full.identity.userState, "on_call");

    const auto token = json::decodeDocument<IssueSessionTokenResult>(R"({"token":"t","expires_at":"not a date"})");
    EXPECT_EQ(token.expiresAt, "not a date");  // parsed by its consumer, not here

    EXPECT_EQ(json::decodeDocument<UserStateResponse>(R"({"user":{"user_state":"viewer"}})").user.userState, "viewer");

    // The rows decode into different types, so each call is wrapped in a function without a
    // result. Nothing is decoded while the table is built; the exception is raised inside
    // EXPECT_THROW, which can then catch it and name the row.
    const struct {
        const char *name;
        std::function<void()> decode;
    } failures[] = {
        {"identity without slug",
         [] { json::decodeDocument<IdentityResponse>(R"({"identity":{"user_id":"u1","organisation_id":"o1"}})"); }},
        {"identity with a numeric e-mail",
         [] {
             // Optional means the key may be left out, not that its type is free: a number in
             // user_email is an error and is not turned into text.
             json::decodeDocument<IdentityResponse>(
                 R"({"identity":{"user_id":"u","organisation_id":"o","organisation_slug":"s","user_email":1}})");
         }},
        {"no identity", [] { json::decodeDocument<IdentityResponse>("{}"); }},
        {"token without expiry", [] { json::decodeDocument<IssueSessionTokenResult>(R"({"token":"t"})"); }},
        {"user without user_state", [] { json::decodeDocument<UserStateResponse>(R"({"user":{}})"); }},
        {"no user", [] { json::decodeDocument<UserStateResponse>(R"({"user":null})"); }},
        {"feature access without demo",
         [] { json::decodeDocument<FeatureAccessResponse>(R"({"feature_access":{"investigations":true}})"); }},
        {"feature flag as text",
         [] { json::decodeDocument<FeatureAccessResponse>(R"({"feature_access":{"investigations":"true","demo":false}})"); }},
    };
    for (const auto &f : failures)
        EXPECT_THROW(f.decode(), DecodeError) << f.name;
}

TEST(AccountResultsTest, FeatureAccessMayBeNullAndKeepsAbsentFlagsApartFromFalse)
{
    // A document that is just null gives an empty optional here, so having no response is a valid
    // answer and not a decode failure.
    EXPECT_FALSE(json::decodeOptionalDocument<FeatureAccessResponse>("null"));

    const auto response = json::decodeOptionalDocument<FeatureAccessResponse>(
        R"({"feature_access":{"investigations":true,"demo":false}})");
    ASSERT_TRUE(response);
    const FeatureAccess access = response->featureAccess;
    EXPECT_TRUE(access.investigations);
    EXPECT_FALSE(access.demo);
    // These two flags are optional, so EXPECT_FALSE asks whether a value is present. A flag that
    // held false would count as present and fail the check.
    EXPECT_FALSE(access.internalBuild);
    EXPECT_FALSE(access.desktopPublicPlugin);
    // An absent flag is not equal to false: the first two values match, and the record still
    // differs because the last two are false here and empty in the response.
    EXPECT_NE(access, (FeatureAccess{true, false, false, false}));
    EXPECT_EQ(access, (FeatureAccess{true, false, std::nullopt, std::nullopt}));
}

TEST(AccountResultsTest, SkillChangesOnlyWithInvestigationsOrANewValue)
{
    const FeatureAccess off{false, false, std::nullopt, std::nullopt};
    const FeatureAccess on{true, false, std::nullopt, std::nullopt};
    // Differs from the record above in demo and both optional flags but has the same
    // investigations value, so going from one to the other must not count as a change.
    const FeatureAccess onDemo{true, true, true, true};
    const struct {
        const char *name;
        std::optional<FeatureAccess> from;
        std::optional<FeatureAccess> to;
        bool changed;
    } cases[] = {
        {"absent to absent", std::nullopt, std::nullopt, false},
        {"absent to present", std::nullopt, off, true},
        {"present to absent", on, std::nullopt, false},
        {"investigations off to on", off, on, true},
        {"investigations on to off", on, off, true},
        {"only other flags change", on, onDemo, false},
    };
    // The direction matters. Going from nothing to off counts as a change although investigations
    // is false, while going from on to nothing does not.
    for (const auto &c : cases)
        EXPECT_EQ(FeatureAccess::skillChanged(c.from, c.to), c.changed) << c.name;
}
