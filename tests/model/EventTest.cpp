/*
 * Checks what an Event yields once decoded: titles, actor and status values, badge data, typed
 * content and the link to open for an incident. Most tests send JSON through decodeEvent, which
 * supplies required keys the example leaves out, and then call the event's members. Many
 * expectations live in a fixture file whose member names are looked up in members(). The link
 * tests also depend on process-wide state, the base endpoint and the signed-in identity, which
 * must be set up before resourceLink is called.
 */
#include "support/JsonFixtures.h"
#include "LogRecorder.h"
#include "base/testing/TestSeams.h"
#include "model/Event.h"
#include "model/Incident.h"
#include "model/JsonDecode.h"
#include "support/InMemoryIdentitySource.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// Adds the id, time and users that decoding requires, so examples can state just what they test.
// Type and content are not supplied and must come from the caller. The object is taken by value,
// which leaves the caller's copy unchanged.
Event decodeEvent(QJsonObject object)
{
    // Testing for the key rather than its value means that an explicit null or wrong kind in an
    // example is kept and reaches the decoder.
    if (!object.contains("id"_L1))
        object.insert("id"_L1, "E1"_L1);
    if (!object.contains("occurred_at"_L1))
        object.insert("occurred_at"_L1, "2024-05-01T10:00:00Z"_L1);
    if (!object.contains("associated_users"_L1))
        object.insert("associated_users"_L1, QJsonObject());
    return json::decodeValue<Event>(object);
}

// Text form of the same helper, with the same defaults applied after parsing.
Event decodeEvent(const char *json)
{
    return decodeEvent(test::parseJson(json).toObject());
}

// Lets a fixture state absence as null. An empty string stays "", so the two remain
// distinguishable in the comparison.
QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Every derived member a fixture may name, read as JSON for comparison.
const QMap<QString, std::function<QJsonValue(const Event &)>> &members()
{
    // The keys are the spellings a fixture's "expect" object uses; a name without an entry fails
    // the test that reads it. The type is given as its raw string, so an unrecognised one shows as
    // "__unknown__".
    static const QMap<QString, std::function<QJsonValue(const Event &)>> map = {
        {"type", [](const Event &e) { return QJsonValue(e.type.rawValue()); }},
        {"conciseTitle", [](const Event &e) { return QJsonValue(e.conciseTitle()); }},
        {"personalizedTitle", [](const Event &e) { return QJsonValue(e.personalizedTitle()); }},
        {"detailText", [](const Event &e) { return orNull(e.detailText()); }},
        {"actorName", [](const Event &e) { return orNull(e.actorName()); }},
        {"actorAvatarURL", [](const Event &e) { return orNull(e.actorAvatarURL()); }},
        {"actorUserId", [](const Event &e) { return orNull(e.actorUserId()); }},
        {"isActorCopilot", [](const Event &e) { return QJsonValue(e.isActorCopilot()); }},
        {"terminalStatusCategory", [](const Event &e) { return orNull(e.terminalStatusCategory()); }},
        {"isTerminalStatusChange", [](const Event &e) { return QJsonValue(e.isTerminalStatusChange()); }},
        {"mergedIntoExternalID", [](const Event &e) { return orNull(e.mergedIntoExternalID()); }},
        {"callProvider", [](const Event &e) { return orNull(e.callProvider()); }},
        {"shouldShowNotification", [](const Event &e) { return QJsonValue(e.shouldShowNotification()); }},
    };
    return map;
}

// Sets the endpoint variable for one scope and resets the base endpoint at both ends, so that a
// value taken from one test's environment is not carried into another.
struct ScopedEndpoint {
    explicit ScopedEndpoint(const QByteArray &value) : env("QUELLIX_DESKTOP_ENDPOINT", value)
    {
        // Members are constructed before this body runs, so the variable already holds the new
        // value when the base endpoint is reset.
        quellix::testing::resetBaseEndpoint();
    }
    ~ScopedEndpoint() { quellix::testing::resetBaseEndpoint(); }
    test::ScopedEnvironmentVariable env;
};

} // namespace

// Each fixture case gives a name, an event, the members to compare and optionally whether decoding
// is expected to log.
TEST(EventTest, DerivedValuesMatchTheFixtureExamples)
{
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/events/derived-values.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    // A file that is not valid JSON reads as an empty array, which would otherwise let the test
    // pass without checking anything.
    ASSERT_FALSE(cases.isEmpty());

    for (const QJsonValue &entry : cases) {
        const QJsonObject c = entry.toObject();
        const std::string name = c.value("name"_L1).toString().toStdString();
        // Created before the event is decoded, so lines logged while decoding or while computing a
        // member are both caught, and kept apart from those of other cases.
        test::LogRecorder log;
        const Event event = decodeEvent(c.value("event"_L1).toObject());
        const QJsonObject expect = c.value("expect"_L1).toObject();
        // Only the members a case names are compared, so a case can stay small.
        for (auto it = expect.begin(); it != expect.end(); ++it) {
            // Has to stop the test here: looking up an unknown name would return an empty
            // std::function, and calling that throws.
            ASSERT_TRUE(members().contains(it.key())) << name << ": " << it.key().toStdString();
            EXPECT_EQ(members().value(it.key())(event), it.value()) << name << ": " << it.key().toStdString();
        }
        // A content value that does not decode is logged under "event-content" and nothing else is.
        const bool logs = c.value("logs"_L1).toBool();
        // A case without "logs" reads as false and must stay silent. One with true must log at
        // least one line, so the check works in both directions.
        EXPECT_EQ(!log.lines().isEmpty(), logs) << name;
        for (const test::LoggedLine &line : log.lines())
            EXPECT_EQ(line.category, "event-content") << name;
    }
}

// Starts from a minimal valid document and breaks one key at a time. The time "t" is accepted, so
// decoding does not require occurred_at to be a real timestamp.
TEST(EventTest, DecodingFailsOnlyOnTheRecordsOwnKeys)
{
    const QByteArray valid = R"({"id":"E1","type":"slack_message","occurred_at":"t","content":{},"associated_users":{}})";
    EXPECT_NO_THROW(json::decodeDocument<Event>(valid));
    const auto withoutTitle = json::decodeDocument<Event>(valid);
    // Optional keys may be absent and then give empty optionals. That does not excuse a wrong
    // kind: a numeric default_title is among the failures below.
    EXPECT_FALSE(withoutTitle.defaultTitle);
    EXPECT_FALSE(withoutTitle.incidentReference);

    const struct {
        const char *name;
        const char *json;
    } failures[] = {
        {"no associated_users", R"({"id":"E1","type":"slack_message","occurred_at":"t","content":{}})"},
        {"content null", R"({"id":"E1","type":"slack_message","occurred_at":"t","content":null,"associated_users":{}})"},
        {"content a list", R"({"id":"E1","type":"slack_message","occurred_at":"t","content":[],"associated_users":{}})"},
        {"type a number", R"({"id":"E1","type":3,"occurred_at":"t","content":{},"associated_users":{}})"},
        {"no id", R"({"type":"slack_message","occurred_at":"t","content":{},"associated_users":{}})"},
        {"no occurred_at", R"({"id":"E1","type":"slack_message","content":{},"associated_users":{}})"},
        {"default_title a number",
         R"({"id":"E1","type":"slack_message","occurred_at":"t","default_title":1,"content":{},"associated_users":{}})"},
    };
    // Decodes the documents directly, because decodeEvent would fill in the very keys whose
    // absence is being tested.
    for (const auto &f : failures)
        EXPECT_THROW(json::decodeDocument<Event>(f.json), DecodeError) << f.name;
}

// Equality looks at the id alone: a and b differ in type and content yet are equal, while a and c
// differ just in id. Comparing events therefore says nothing about their content, which is why the
// round trip below compares content separately.
TEST(EventTest, EqualityIsByIdAndEncodingWritesTheRawType)
{
    const Event a = decodeEvent(R"({"id":"E1","type":"slack_message","content":{"x":1}})");
    const Event b = decodeEvent(R"({"id":"E1","type":"incident_update","content":{"y":2}})");
    const Event c = decodeEvent(R"({"id":"E2","type":"slack_message","content":{"x":1}})");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // An unrecognised type does not make the event fail to decode; it becomes EventType::unknown.
    const Event unknown = decodeEvent(R"({"id":"E3","type":"brand_new","default_title":"T","content":{"k":[1,2.5,null]}})");
    const QJsonObject encoded = unknown.toJson();
    // The incoming "brand_new" is not preserved on encoding. The written "__unknown__" is itself a
    // valid raw value, so the result can be decoded again.
    EXPECT_EQ(encoded.value("type"_L1), "__unknown__"_L1);
    EXPECT_EQ(encoded.value("default_title"_L1), "T"_L1);
    // Goes straight to decodeValue without the helper's defaults, so toJson() must have written
    // every required key.
    const Event again = json::decodeValue<Event>(encoded);
    EXPECT_EQ(again.type, EventType::unknown);
    EXPECT_EQ(again.content, unknown.content);
    // An absent title is left out of the output rather than written as null.
    EXPECT_FALSE(decodeEvent(R"({"type":"scrub","content":{}})").toJson().contains("default_title"_L1));
}

// These values depend on the type, so empty content is enough. An empty iconName means that the
// type has no custom image; the heads-up type has one and uses no avatar.
TEST(EventTest, BadgeMembersReadTheTypesRow)
{
    const Event update = decodeEvent(R"({"type":"incident_update","content":{}})");
    EXPECT_TRUE(update.usesAvatar());
    EXPECT_EQ(update.systemIcon(), "doc.text");
    EXPECT_EQ(update.iconName(), "");
    const Event heads = decodeEvent(R"({"type":"investigation_heads_up","content":{}})");
    EXPECT_FALSE(heads.usesAvatar());
    EXPECT_EQ(heads.iconName(), "investigations-slack");
}

// Typed content sits one level down, inside "content" under a key equal to the event's raw type.
TEST(EventTest, HypothesisContentOnlyForHypothesisEvents)
{
    const char *payload = R"({"summary_version_id":"v1","delta":"d","header":"H","body":"- a"})";
    const Event hypothesis = decodeEvent(
        QJsonObject{{"type", "investigation_hypothesis_update"},
                    {"content", QJsonObject{{"investigation_hypothesis_update", test::parseJson(payload)}}}});
    const auto content = hypothesis.hypothesisContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->header, "H");
    EXPECT_EQ(content->bodyWithBullets(), u"\u2022 a"_s);

    // Carries the same payload under the same key and changes just the type, so the empty result
    // shows that the type decides and not the presence of the data.
    const Event other = decodeEvent(
        QJsonObject{{"type", "investigation_heads_up"},
                    {"content", QJsonObject{{"investigation_hypothesis_update", test::parseJson(payload)}}}});
    EXPECT_FALSE(other.hypothesisContent());
}

// Walks the choice of link for each kind of event, including what is used when the preferred
// address is missing or unusable.
TEST(EventTest, ResourceLinksAndTheirFallbacks)
{
    // Must be in place before any link is built. The dashboard address combines this endpoint, the
    // profile's "acme" and the incident's id "INC1".
    ScopedEndpoint endpoint("https://app.example.test");
    test::ScopedIdentitySource identity;
    identity.source().setProfile(test::InMemoryIdentitySource::identityProfile("u1", "o1", "acme"));
    const QString dashboard = u"https://app.example.test/acme/incidents/INC1"_s;
    const QString slack = u"https://slack.test/archives/C1"_s;
    const QString teams = u"https://teams.test/channel/1"_s;

    // Expected link. In the rows below exactly one of icon and systemIcon is set, and isSlack is
    // true for a link to the Slack channel but false for one to a single Slack message.
    struct Link {
        QString url;
        QString label;
        std::optional<QString> icon;
        std::optional<QString> systemIcon;
        bool isSlack;
    };
    const std::optional<QString> none;
    // A value that is present but unusable, to show that being set is not enough for an address to
    // be chosen.
    const QString bad = u"not a url"_s;
    const struct {
        const char *name;
        // Status page events take their addresses from here: the incident's own page first, the
        // general status page if that does not parse, and the dashboard if neither is given, even
        // when a Slack channel exists.
        const char *event;
        // Used by the call type. If it does not parse, the dashboard follows directly and the
        // Slack channel is not tried.
        std::optional<QString> callURL;
        // Channel links try Slack, then Teams, then the dashboard. An unparsable Slack address is
        // passed over just like a missing one.
        std::optional<QString> slackChannelURL;
        // For message links a usable message_url wins over the channels. An empty one falls back
        // to the channel, while one that does not parse goes to the dashboard.
        std::optional<QString> msTeamsChannelURL;
        // Empty for types that have no link at all; these do not fall back to the dashboard, even
        // with call and channel addresses set.
        std::optional<Link> link;
    } cases[] = {
        {"call", R"({"type":"incident_call_started","content":{}})", u"https://call.test/j"_s, slack, none,
         Link{u"https://call.test/j"_s, "Join call", none, u"phone.fill"_s, false}},
        {"call URL that does not parse", R"({"type":"incident_call_started","content":{}})", bad, slack, none,
         Link{dashboard, "View in dashboard", none, u"globe"_s, false}},
        {"Slack channel first", R"({"type":"incident_call_transcript_summary_generated","content":{}})", none, slack, teams,
         Link{slack, "View in Slack", u"slack-greyscale"_s, none, true}},
        {"Teams channel", R"({"type":"escalation_created","content":{}})", none, none, teams,
         Link{teams, "View in Teams", none, u"bubble.left.and.bubble.right.fill"_s, false}},
        {"Teams when Slack does not parse", R"({"type":"escalation_created","content":{}})", none, bad, teams,
         Link{teams, "View in Teams", none, u"bubble.left.and.bubble.right.fill"_s, false}},
        {"no channel", R"({"type":"incident_channel_created","content":{}})", none, none, none,
         Link{dashboard, "View in dashboard", none, u"globe"_s, false}},
        {"Slack message", R"({"type":"incident_update","content":{"incident_update":{"message_url":"https://slack.test/m/1"}}})",
         none, slack, teams, Link{u"https://slack.test/m/1"_s, "View in Slack", u"slack-greyscale"_s, none, false}},
        {"Slack message on an unparsable Slack channel",
         R"({"type":"investigation_heads_up","content":{"investigation_heads_up":{"message_url":"https://slack.test/m/2"}}})",
         none, bad, none, Link{u"https://slack.test/m/2"_s, "View in Slack", u"slack-greyscale"_s, none, false}},
        {"Teams message", R"({"type":"incident_update","content":{"incident_update":{"message_url":"https://teams.test/m/1"}}})",
         none, none, teams,
         Link{u"https://teams.test/m/1"_s, "View in Teams", none, u"bubble.left.and.bubble.right.fill"_s, false}},
        {"empty message URL gives the channel", R"({"type":"incident_update","content":{"incident_update":{"message_url":""}}})",
         none, slack, teams, Link{slack, "View in Slack", u"slack-greyscale"_s, none, true}},
        {"message URL that does not parse gives the dashboard",
         R"({"type":"incident_update","content":{"incident_update":{"message_url":"not a url"}}})", none, none, none,
         Link{dashboard, "View in dashboard", none, u"globe"_s, false}},
        {"status page incident", R"({"type":"status_page_incident_updated","content":{"status_page_incident_updated":{
            "status_page_incident":{"public_url":"https://status.test/i/1"},"status_page":{"public_url":"https://status.test"}}}})",
         none, none, none, Link{u"https://status.test/i/1"_s, "View status page", none, u"globe"_s, false}},
        {"status page when the incident's page does not parse",
         R"({"type":"status_page_incident_updated","content":{"status_page_incident_updated":{
            "status_page_incident":{"public_url":"not a url"},"status_page":{"public_url":"https://status.test"}}}})",
         none, none, none, Link{u"https://status.test"_s, "View status page", none, u"globe"_s, false}},
        {"no status page", R"({"type":"status_page_incident_updated","content":{}})", none, slack, none,
         Link{dashboard, "View in dashboard", none, u"globe"_s, false}},
        {"type without a link", R"({"type":"slack_message","content":{}})", u"https://call.test/j"_s, slack, teams,
         std::nullopt},
        {"unknown type", R"({"type":"brand_new","content":{}})", none, slack, teams, std::nullopt},
    };
    for (const auto &c : cases) {
        Incident incident;
        incident.id = u"INC1"_s;
        incident.callURL = c.callURL;
        incident.slackChannelURL = c.slackChannelURL;
        incident.msTeamsChannelURL = c.msTeamsChannelURL;
        const auto link = decodeEvent(c.event).resourceLink(incident);
        // Both sides must agree before either is dereferenced, and rows that agree on having no
        // link are skipped next.
        ASSERT_EQ(link.has_value(), c.link.has_value()) << c.name;
        if (!link)
            continue;
        EXPECT_EQ(link->url, QUrl(c.link->url)) << c.name;
        EXPECT_EQ(link->label, c.link->label) << c.name;
        EXPECT_EQ(link->icon, c.link->icon) << c.name;
        EXPECT_EQ(link->systemIcon, c.link->systemIcon) << c.name;
        EXPECT_EQ(link->isSlack, c.link->isSlack) << c.name;
    }
}

// Covers the end of the fallback chain: when the dashboard address is unusable too, the result is
// no link rather than an invalid one.
TEST(EventTest, FallbackIsAbsentWhenTheDashboardAddressDoesNotParse)
{
    // An empty endpoint leaves the dashboard address without a usable base.
    ScopedEndpoint endpoint("");
    Incident incident;
    incident.id = u"INC1"_s;
    incident.callURL = u"not a url"_s;
    // Gets there through an unparsable call address. The next check gets there through a channel
    // link with neither channel set.
    EXPECT_FALSE(decodeEvent(R"({"type":"incident_call_started","content":{}})").resourceLink(incident));
    EXPECT_FALSE(decodeEvent(R"({"type":"escalation_created","content":{}})").resourceLink(incident));
}
