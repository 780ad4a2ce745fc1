/*
 * Checks the constants that other code builds on: service addresses, install paths, alert source
 * labels and a few defaults. The addresses depend on two pieces of state outside the tests, the
 * endpoint variable, which is read once and then remembered, and the current identity, which is
 * read on each call. Tests that touch addresses therefore first create a ScopedEndpoint, which
 * sets the variable and discards the remembered value, and undoes both at the end of its scope.
 */
#include "base/Constants.h"
#include "base/testing/TestSeams.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {
constexpr char kEndpointVariable[] = "QUELLIX_DESKTOP_ENDPOINT";

// Sets the endpoint variable (none unsets it) and makes the next use read it afresh;
// afterwards restores both the variable and a fresh read.
class ScopedEndpoint {
public:
    // The variable is set in the initializer list, before the body discards the remembered
    // endpoint, so the next use can only see the new value.
    explicit ScopedEndpoint(const std::optional<QByteArray> &value)
        : m_env(kEndpointVariable, value)
    {
        quellix::testing::resetBaseEndpoint();
    }
    // The body runs before m_env is destroyed. Nothing reads the endpoint in between, so the next
    // use afterwards finds the restored variable.
    ~ScopedEndpoint() { quellix::testing::resetBaseEndpoint(); }

private:
    test::ScopedEnvironmentVariable m_env;
};
} // namespace

TEST(ConstantsTest, EveryAddressStartsWithTheEndpointExactly)
{
    struct Case {
        const char *endpoint;
        const char *auth;
        const char *token;
        const char *dashboard;
    };
    // The endpoint is a plain prefix, neither checked nor normalized: a trailing slash yields a
    // double one. An empty value counts as set and does not fall back to the default origin.
    const Case cases[] = {
        {"http://localhost:8080", "http://localhost:8080/auth/plugin/authorize", "http://localhost:8080/auth/plugin/token",
         "http://localhost:8080/~/incidents/01HINC"},
        {"https://staging.example.com/", "https://staging.example.com//auth/plugin/authorize",
         "https://staging.example.com//auth/plugin/token", "https://staging.example.com//~/incidents/01HINC"},
        {"", "/auth/plugin/authorize", "/auth/plugin/token", "/~/incidents/01HINC"},
        {"not a url", "not a url/auth/plugin/authorize", "not a url/auth/plugin/token", "not a url/~/incidents/01HINC"},
    };
    for (const Case &c : cases) {
        ScopedEndpoint endpoint(QByteArray(c.endpoint));
        EXPECT_EQ(Constants::URL::apiEndpoint(), QString::fromUtf8(c.endpoint));
        EXPECT_EQ(Constants::URL::authEndpoint(), QString::fromUtf8(c.auth));
        EXPECT_EQ(Constants::URL::tokenEndpoint(), QString::fromUtf8(c.token));
        EXPECT_EQ(Constants::URL::incidentDashboardURL(u"01HINC"_s), QString::fromUtf8(c.dashboard));
    }
}

TEST(ConstantsTest, UnsetEndpointUsesTheServiceOrigin)
{
    ScopedEndpoint endpoint(std::nullopt);
    const QString base = Constants::URL::apiEndpoint();
    EXPECT_TRUE(base.startsWith(u"https://"_s)) << base.toStdString();
    // The paths appended to it begin with a slash of their own.
    EXPECT_FALSE(base.endsWith(u'/'));
    EXPECT_EQ(Constants::URL::authEndpoint(), base + u"/auth/plugin/authorize"_s);
}

TEST(ConstantsTest, EndpointIsReadOnceAtFirstUse)
{
    ScopedEndpoint endpoint(QByteArray("http://first.test"));
    EXPECT_EQ(Constants::URL::apiEndpoint(), u"http://first.test"_s);
    // The change comes after the first use, so it must have no effect. Asking for the token
    // address also shows that the different addresses share one remembered endpoint.
    test::ScopedEnvironmentVariable changed(kEndpointVariable, QByteArray("http://second.test"));
    EXPECT_EQ(Constants::URL::tokenEndpoint(), u"http://first.test/auth/plugin/token"_s);
}

TEST(ConstantsTest, DashboardAddressReadsTheIdentityOnEveryCall)
{
    ScopedEndpoint endpoint(QByteArray("https://app.example.com"));
    // Starts without a profile, so the workspace part of the address is the placeholder ~.
    test::ScopedIdentitySource identity;
    EXPECT_EQ(Constants::URL::incidentDashboardURL(u"01H"_s), u"https://app.example.com/~/incidents/01H"_s);

    identity.source().setProfile(test::InMemoryIdentitySource::identityProfile(u"u"_s, u"o"_s, u"acme"_s));
    EXPECT_EQ(Constants::URL::incidentDashboardURL(u"01H"_s), u"https://app.example.com/acme/incidents/01H"_s);
    // The id goes in unchanged, without escaping.
    EXPECT_EQ(Constants::URL::incidentDashboardURL(u"a b/?#"_s), u"https://app.example.com/acme/incidents/a b/?#"_s);

    identity.source().setProfile(test::InMemoryIdentitySource::identityProfile(u"u"_s, u"o2"_s, u"globex"_s));
    EXPECT_EQ(Constants::URL::incidentDashboardURL(u"7"_s), u"https://app.example.com/globex/incidents/7"_s);
    // A failing identity source must lead back to ~, not to globex from the previous call.
    identity.source().setFailing(true);
    EXPECT_EQ(Constants::URL::incidentDashboardURL(u"7"_s), u"https://app.example.com/~/incidents/7"_s);
}

TEST(ConstantsTest, InstallLocationIsUnderTheRealHome)
{
    test::ScopedTempHome home;
    EXPECT_EQ(Constants::CLI::installDirectory(), home.path(u".quellix"_s));
    EXPECT_EQ(Constants::CLI::installPath(), home.path(u".quellix/quellix"_s));
}

TEST(ConstantsTest, AlertSourceLabelsMatchExactly)
{
    const auto &labels = Constants::alertSourceLabels();
    EXPECT_EQ(labels.size(), 44);
    // Lookup is by exact key: a capital letter or a trailing space is enough to miss. nullopt
    // marks keys that must be absent.
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        {"alertmanager", "Prometheus Alertmanager"}, {"http", "HTTP"}, {"http_custom", "HTTP"},
        {"jira", "Jira/ITSM"}, {"new_relic", "NewRelic"}, {"sentry_metric", "Sentry metrics"},
        {"zendesk", "Zendesk"}, {"Datadog", std::nullopt}, {"datadog ", std::nullopt}, {"", std::nullopt},
        {"unknown_source", std::nullopt},
    };
    for (const auto &[key, label] : cases) {
        const auto it = labels.constFind(QString::fromUtf8(key));
        // A missing key is compared as an empty string, so it fails the check instead of
        // dereferencing the end iterator.
        if (label)
            EXPECT_EQ(it != labels.cend() ? *it : QString(), QString::fromUtf8(*label)) << key;
        else
            EXPECT_EQ(it, labels.cend()) << key;
    }
}

TEST(ConstantsTest, DefaultStatusFilterAndIslandBuffer)
{
    EXPECT_EQ(Constants::Incidents::defaultStatusFilter(), (QStringList{u"active"_s, u"triage"_s, u"paused"_s}));
    EXPECT_EQ(Constants::Island::Buffer, QSizeF(10, 5));
}
