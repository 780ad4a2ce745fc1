/*
 * Tables of small cases pin down which buttons an escalation prompt offers and what a tap on an
 * event or hypothesis opens. Each test builds an escalation, event or incident in memory, passes
 * it to one of the functions under test and compares the returned value, without creating a view.
 * Links are tried in order of preference, and one that does not parse counts as missing. Only the
 * event link test sets an identity profile, because its dashboard fallback contains the
 * organisation's name from there.
 */
#include "ViewFixtures.h"
#include "support/InMemoryIdentitySource.h"
#include "views/EscalationPromptButtons.h"
#include "views/EventTapRoutes.h"

#include <gtest/gtest.h>

using namespace quellix;
using namespace quellix::test;
using Button = EscalationPromptButton;
using Route = EventTapRoutes::Route;

TEST(EscalationPromptButtons, EveryCombinationInOrder)
{
    struct Case {
        const char *name;
        bool linked;
        // Three states: true, false and absent. The linked rows show that absent and false give
        // the same buttons.
        std::optional<bool> canAck;
        std::optional<QString> permalink;
        // Lists compare element by element, so the order of the buttons is part of what is
        // checked.
        QList<Button> expected;
    };
    const QString link = "https://app.example.com/escalations/1";
    // An incident decides first. The first row has a permalink and still expects no openInBrowser,
    // since a linked escalation offers pinning instead; the permalink counts only in the unlinked
    // rows. There each usable option adds its own button after unavailable, with the browser ahead
    // of acknowledging.
    const Case cases[] = {
        {"linked, acknowledgeable", true, true, link, {Button::unavailable, Button::ackAndPinSplit}},
        {"linked, canAck absent", true, std::nullopt, link, {Button::unavailable, Button::pinIncident}},
        {"linked, canAck false", true, false, std::nullopt, {Button::unavailable, Button::pinIncident}},
        {"unlinked, permalink, acknowledgeable", false, true, link,
         {Button::unavailable, Button::openInBrowser, Button::acknowledge}},
        {"unlinked, permalink only", false, false, link, {Button::unavailable, Button::openInBrowser}},
        {"unlinked, acknowledgeable only", false, true, std::nullopt, {Button::unavailable, Button::acknowledge}},
        {"unlinked, nothing", false, std::nullopt, std::nullopt, {Button::unavailable}},
        {"unlinked, permalink that does not parse", false, false, QString("http://[bad"), {Button::unavailable}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Escalation escalation;
        escalation.id = "esc";
        escalation.canAcknowledge = c.canAck;
        escalation.permalink = c.permalink;
        escalation.incidentId = "inc-only-id";  // an id alone does not link an incident
        if (c.linked)
            escalation.incident = makeIncident("i1", makeStatus("s", "Active"));
        EXPECT_EQ(escalationPromptButtons(escalation), c.expected);
    }
}

// The badge counts the people beyond the first: three entries give "+2 paging". One entry leaves
// nothing to add, so it gives no badge, just like an absent list.
TEST(EscalationPromptButtons, PagingBadgeText)
{
    Escalation escalation;
    EXPECT_FALSE(pagingBadgeText(escalation).has_value());
    escalation.currentlyPaging = QStringList{"a"};
    EXPECT_FALSE(pagingBadgeText(escalation).has_value());
    escalation.currentlyPaging = QStringList{"a", "b"};
    EXPECT_EQ(pagingBadgeText(escalation), "+1 paging");
    escalation.currentlyPaging = QStringList{"a", "b", "c"};
    EXPECT_EQ(pagingBadgeText(escalation), "+2 paging");
}

TEST(EventTapRoutes, BadgeKind)
{
    using Kind = EventTapRoutes::BadgeKind;
    struct Case {
        const char *type;
        QJsonObject content;
        Kind expected;
    };
    // The payload sits under a key that repeats the event type, then under incidentCall. Without
    // that nesting the provider is not found, and the event gets the tile of the third case.
    const QJsonObject zoomCall{{"incident_call_started", QJsonObject{{"incidentCall", QJsonObject{{"externalProvider", "zoom"}}}}}};
    const Case cases[] = {
        {"incident_update", {}, Kind::avatar},
        {"incident_call_started", zoomCall, Kind::callProvider},
        {"incident_call_started", {}, Kind::tile},  // no provider decodes: the type's own icon
        {"investigation_heads_up", {}, Kind::fullColourIcon},
        {"incident_channel_created", {}, Kind::tile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(EventTapRoutes::badgeKind(makeEvent(c.type, c.content)), c.expected);
    }
}

TEST(EventTapRoutes, CallProviderAssets)
{
    // Matching is exact and case-sensitive: "zoom" has its own asset, while "Zoom" and an empty
    // name end at the fallback.
    const std::pair<QString, QString> cases[] = {
        {"google_meet", "call-provider-google-meet"},
        {"zoom", "call-provider-zoom"},
        {"microsoft_teams_online_meetings", "call-provider-microsoft-teams"},
        {"webex", "call-provider-webex"},
        {"Zoom", "call-provider-fallback"},
        {"", "call-provider-fallback"},
    };
    for (const auto &[provider, asset] : cases)
        EXPECT_EQ(EventTapRoutes::callProviderBadgeAsset(provider), asset) << provider.toStdString();
    // The plain lookup reports an unknown provider as no value; putting the fallback in its place
    // is the work of callProviderBadgeAsset.
    EXPECT_FALSE(EventTapRoutes::callProviderAsset("skype").has_value());
}

TEST(EventTapRoutes, HypothesisSlackThenPageThenDetail)
{
    struct Case {
        const char *name;
        std::optional<QString> slack;
        std::optional<QString> permalink;
        Route expected;
    };
    const QString slack = "https://acme.slack.com/archives/C1";
    const QString page = "https://app.example.com/incidents/1";
    // Slack wins over the page when both are usable. A default Route, written {}, means no link
    // was usable and the detail is shown. In the third row Slack is present but malformed, so the
    // choice moves on to the page instead of stopping at the detail.
    const Case cases[] = {
        {"both", slack, page, {Route::Kind::openSlackChannel, QUrl(slack)}},
        {"page only", std::nullopt, page, {Route::Kind::openWeb, QUrl(page)}},
        {"slack does not parse", QString("http://[bad"), page, {Route::Kind::openWeb, QUrl(page)}},
        {"neither", std::nullopt, std::nullopt, {}},
        {"page does not parse", std::nullopt, QString("http://[bad"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Incident incident = makeIncident("i1", makeStatus("s", "Active"));
        incident.slackChannelURL = c.slack;
        incident.permalink = c.permalink;
        EXPECT_EQ(EventTapRoutes::hypothesisRoute(incident), c.expected);
    }
}

TEST(EventTapRoutes, EventLinkOrDetail)
{
    test::ScopedIdentitySource identity;
    // The third value returns in the fallback path checked at the end, so the two have to change
    // together.
    identity.source().setProfile(test::InMemoryIdentitySource::identityProfile("u1", "o1", "acme"));

    Incident incident = makeIncident("i1", makeStatus("s", "Active"));
    // A type without a link kind shows the detail.
    EXPECT_EQ(EventTapRoutes::eventRoute(makeEvent("summary_update"), incident), Route{});
    // A channel link: Slack through the Slack opener, Teams through the web opener.
    incident.slackChannelURL = "https://acme.slack.com/archives/C1";
    EXPECT_EQ(EventTapRoutes::eventRoute(makeEvent("incident_channel_created"), incident),
              (Route{Route::Kind::openSlackChannel, QUrl("https://acme.slack.com/archives/C1")}));
    // With the Slack link cleared, the route can only come from the Teams one. What happens when
    // both are set is not covered here.
    incident.slackChannelURL.reset();
    incident.msTeamsChannelURL = "https://teams.microsoft.com/l/channel/1";
    EXPECT_EQ(EventTapRoutes::eventRoute(makeEvent("incident_channel_created"), incident),
              (Route{Route::Kind::openWeb, QUrl("https://teams.microsoft.com/l/channel/1")}));
    // Without a channel it falls back to the dashboard page, opened on the web.
    incident.msTeamsChannelURL.reset();
    const Route fallback = EventTapRoutes::eventRoute(makeEvent("incident_channel_created"), incident);
    EXPECT_EQ(fallback.kind, Route::Kind::openWeb);
    // The end of the path joins the profile's "acme" and the incident's "i1". Checking just the
    // end leaves the host and any leading path free to differ.
    EXPECT_TRUE(fallback.url.path().endsWith("/acme/incidents/i1")) << fallback.url.toString().toStdString();
}
