/*
 * Pins down how an escalation is decoded, encoded again and worded for display. The tests start
 * from a full and a minimal fixture, change single values with withValueAt or on the decoded
 * object, and check the outcome. failurePathOf gives the place where a decode failed, or
 * "<decoded>" when it did not, so one table can hold both outcomes. Two escalations are equal when
 * their ids are, so tests that care about other fields compare those fields or the encoded JSON.
 * The action and pin responses are covered last.
 */
#include "model/Escalation.h"
#include "model/EscalationActionResponse.h"
#include "model/JsonDecode.h"
#include "model/PinIncidentResponse.h"
#include "support/JsonFixtures.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {
QJsonValue fullEscalation()
{
    return test::fixtureJson(u"escalations/escalation-full.json"_s);
}
// None of the optional keys has a value in this record, so a test can add just the one it is
// about.
QJsonValue minimalEscalation()
{
    return test::fixtureJson(u"escalations/escalation-minimal.json"_s);
}
// A bad value throws out of the test body, so the checks after this call see only a complete
// escalation. Input that is meant to fail goes through failurePathOf instead.
Escalation decodeEscalation(const QJsonValue &v)
{
    return json::decodeValue<Escalation>(v);
}

using test::failurePathOf;
} // namespace

TEST(EscalationTest, FullEscalationDecodes)
{
    const Escalation e = decodeEscalation(fullEscalation());
    EXPECT_EQ(e.id, u"01HESC00000000000000000001"_s);
    EXPECT_EQ(e.title, u"High error rate on checkout-api"_s);
    EXPECT_EQ(e.status, u"triggered"_s);
    EXPECT_EQ(e.createdAt, u"2024-05-01T08:10:02Z"_s);
    EXPECT_EQ(e.updatedAt, u"2024-05-01T08:11:40.512Z"_s);
    // The braces hold alert, user and workflow in that order. More than one may be set at once, as
    // here, where only the user is empty.
    EXPECT_EQ(e.creator, (EscalationCreator{CreatorAlert{u"checkout-api 5xx > 5%"_s, u"datadog"_s}, std::nullopt,
                                            CreatorWorkflow{u"Page payments on-call"_s}}));
    EXPECT_EQ(e.sourceType, u"alert"_s);
    EXPECT_EQ(e.description, u"5xx ratio above threshold for 5 minutes"_s);
    EXPECT_EQ(e.priority, EscalationPriority{u"P1"_s});
    EXPECT_EQ(e.currentlyPaging, (QStringList{u"Priya Raman"_s, u"Jonas Berg"_s}));
    EXPECT_EQ(e.escalationPathName, u"Payments primary"_s);
    EXPECT_EQ(e.latestActionDescription, u"Notified Priya Raman via push"_s);
    EXPECT_EQ(e.latestActionAt, u"2024-05-01T08:11:40.512Z"_s);
    EXPECT_EQ(e.latestActionActor->user, (CreatorUser{u"bot@example.com"_s, u"Escalation bot"_s, std::nullopt}));
    EXPECT_EQ(e.canAcknowledge, true);
    EXPECT_EQ(e.urgency, u"high"_s);
    EXPECT_EQ(e.incidentId, u"01HINC0000000000000000ABCD"_s);
    ASSERT_TRUE(e.incident);
    EXPECT_EQ(e.incident->externalId, 4821);
    EXPECT_EQ(e.permalink, u"https://app.example.com/acme/on-call/escalations/01HESC00000000000000000001"_s);
}

TEST(EscalationTest, OptionalKeysMayBeMissingOrNull)
{
    const Escalation minimal = decodeEscalation(minimalEscalation());
    // The creator object is required, but it may have nothing inside, and then it equals a default
    // one.
    EXPECT_EQ(minimal.creator, EscalationCreator{});
    // Each operand is an optional, so the chain asks whether a value is present and not what it
    // holds: a canAcknowledge of false or an empty currentlyPaging list would fail here.
    EXPECT_FALSE(minimal.sourceType || minimal.description || minimal.priority || minimal.currentlyPaging
                 || minimal.escalationPathName || minimal.latestActionDescription || minimal.latestActionAt
                 || minimal.latestActionActor || minimal.canAcknowledge || minimal.incidentId || minimal.incident
                 || minimal.permalink);

    QJsonValue nulls = minimalEscalation();
    // Null is written under all of these keys before one decode, and each must read as absent. The
    // creator is not in the list because a null creator is an error.
    for (const char *key : {"source_type", "description", "priority", "currently_paging", "escalation_path_name",
                            "latest_action_description", "latest_action_at", "latest_action_actor",
                            "can_acknowledge", "incident_id", "incident", "permalink"})
        nulls = test::withValueAt(nulls, QString::fromLatin1(key), QJsonValue::Null);
    const Escalation fromNulls = decodeEscalation(nulls);
    EXPECT_FALSE(fromNulls.canAcknowledge);
    EXPECT_FALSE(fromNulls.incident || fromNulls.priority || fromNulls.currentlyPaging || fromNulls.latestActionActor);
}

// One bad escalation fails the whole list, and the error names where.
TEST(EscalationTest, BadMemberFailsTheWholeList)
{
    const QJsonValue good = fullEscalation();
    // The path uses slashes and plain indexes, while the failure uses the decoder's own form:
    // setting "currently_paging/1" to 7 is reported as "$[1].currently_paging[1]". An empty value
    // takes the key out, which is a different input from writing null.
    struct Case {
        QString path;
        std::optional<QJsonValue> value;
        QString failure;
    };
    // An optional object is checked in full once it is present: priority may be left out, but a
    // priority without its name fails at priority.name. Flags are not converted either, so neither
    // "true" nor 1 passes for can_acknowledge.
    const Case cases[] = {
        {u"id"_s, std::nullopt, u"$[1].id"_s},
        {u"title"_s, std::nullopt, u"$[1].title"_s},
        {u"status"_s, QJsonValue::Null, u"$[1].status"_s},
        {u"creator"_s, std::nullopt, u"$[1].creator"_s},
        {u"creator"_s, QJsonValue::Null, u"$[1].creator"_s},
        {u"urgency"_s, std::nullopt, u"$[1].urgency"_s},
        {u"created_at"_s, std::nullopt, u"$[1].created_at"_s},
        {u"updated_at"_s, 1714550000, u"$[1].updated_at"_s},
        {u"creator/user"_s, QJsonObject{{u"name"_s, u"Ana"_s}}, u"$[1].creator.user.email"_s},
        {u"creator/alert/title"_s, std::nullopt, u"$[1].creator.alert.title"_s},
        {u"creator/workflow"_s, u"Page payments"_s, u"$[1].creator.workflow"_s},
        {u"priority"_s, u"P1"_s, u"$[1].priority"_s},
        {u"priority/name"_s, std::nullopt, u"$[1].priority.name"_s},
        {u"currently_paging/1"_s, 7, u"$[1].currently_paging[1]"_s},
        {u"can_acknowledge"_s, u"true"_s, u"$[1].can_acknowledge"_s},
        {u"can_acknowledge"_s, 1, u"$[1].can_acknowledge"_s},
        {u"latest_action_actor/workflow"_s, QJsonObject{}, u"$[1].latest_action_actor.workflow.name"_s},
        {u"incident/external_id"_s, std::nullopt, u"$[1].incident.external_id"_s},
        {u"incident_id"_s, QJsonArray{}, u"$[1].incident_id"_s},
        // These decodeEscalation.
        {u"creator/user"_s, QJsonObject{{u"name"_s, u"Ana"_s}, {u"email"_s, u"ana@example.com"_s}}, u"<decoded>"_s},
        {u"creator/alert/source_type"_s, std::nullopt, u"<decoded>"_s},
        {u"currently_paging"_s, QJsonArray{}, u"<decoded>"_s},
    };
    for (const Case &c : cases) {
        // The untouched escalation sits at index 0 and the changed one at index 1, which is why
        // the expected failures begin with $[1].
        const QJsonArray list{good, test::withValueAt(good, c.path, c.value)};
        EXPECT_EQ(failurePathOf<QList<Escalation>>(list), c.failure) << c.path.toStdString();
    }
}

TEST(EscalationTest, EqualityIsByIdAlone)
{
    const Escalation full = decodeEscalation(fullEscalation());
    EXPECT_EQ(full, decodeEscalation(test::withValueAt(fullEscalation(), u"title"_s, u"Renamed"_s)));
    // Even the minimal record equals the full one once it is given the same id.
    EXPECT_EQ(full, decodeEscalation(test::withValueAt(minimalEscalation(), u"id"_s, u"01HESC00000000000000000001"_s)));
    EXPECT_NE(full, decodeEscalation(minimalEscalation()));
    // Only the letter case of the id differs, and that is enough to make the two unequal.
    EXPECT_NE(full, decodeEscalation(test::withValueAt(fullEscalation(), u"id"_s, u"01hesc00000000000000000001"_s)));

    // The creator records compare field by field.
    EXPECT_NE((CreatorUser{u"a@x"_s, u"Ana"_s, std::nullopt}), (CreatorUser{u"a@x"_s, u"Ana"_s, u""_s}));
    EXPECT_NE((EscalationCreator{std::nullopt, std::nullopt, CreatorWorkflow{u"w"_s}}), EscalationCreator{});
}

TEST(EscalationTest, LinkedIncidentDecidesTitleAndSubtitle)
{
    const QJsonValue full = fullEscalation();
    const QJsonValue incident = full[u"incident"_s];
    struct Case {
        const char *name;
        std::optional<QJsonValue> incidentId;
        std::optional<QJsonValue> incident;
        QString title;
        std::optional<QString> subtitle;
        bool linked;
        std::optional<QString> effectiveId;
    };
    // The incident record decides the display, not the id: with a record the title is INC- and its
    // external_id, so 4821 gives INC-4821, and a subtitle appears; with an id alone the escalation
    // keeps its own title and does not count as linked. The effective id follows another order:
    // incident_id wins even when the record has a different id, and the record's id is used when
    // incident_id is absent.
    const Case cases[] = {
        {"both", u"01HINC0000000000000000ABCD"_s, incident, u"INC-4821"_s, u"Checkout API returning 502s"_s, true,
         u"01HINC0000000000000000ABCD"_s},
        {"id only", u"01HINC-ONLY"_s, std::nullopt, u"High error rate on checkout-api"_s, std::nullopt, false,
         u"01HINC-ONLY"_s},
        {"ids differ", u"01HINC-OTHER"_s, incident, u"INC-4821"_s, u"Checkout API returning 502s"_s, true,
         u"01HINC-OTHER"_s},
        {"record only", std::nullopt, incident, u"INC-4821"_s, u"Checkout API returning 502s"_s, true,
         u"01HINC0000000000000000ABCD"_s},
        {"neither", QJsonValue::Null, std::nullopt, u"High error rate on checkout-api"_s, std::nullopt, false,
         std::nullopt},
    };
    for (const Case &c : cases) {
        // The full fixture already has both keys, so each row must set or remove both; otherwise
        // the fixture's incident would show up in rows that want none.
        QJsonValue json = test::withValueAt(full, u"incident_id"_s, c.incidentId);
        json = test::withValueAt(json, u"incident"_s, c.incident);
        const Escalation e = decodeEscalation(json);
        EXPECT_EQ(e.displayTitle(), c.title) << c.name;
        EXPECT_EQ(e.displaySubtitle(), c.subtitle) << c.name;
        EXPECT_EQ(e.isIncidentLinked(), c.linked) << c.name;
        EXPECT_EQ(e.effectiveIncidentId(), c.effectiveId) << c.name;
    }
}

TEST(EscalationTest, PermalinkURLOnlyWhenItParses)
{
    // Text that is no usable address gives an empty result, not an error. QUrl in its tolerant
    // mode can take "not a url" as a relative path, so the method has to be stricter than that.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {u"https://app.example.com/acme/on-call/escalations/01H"_s, u"https://app.example.com/acme/on-call/escalations/01H"_s},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
        {u"not a url"_s, std::nullopt},
        {u"https://exa mple.com/x"_s, std::nullopt},
    };
    for (const auto &[permalink, expected] : cases) {
        Escalation e = decodeEscalation(minimalEscalation());
        e.permalink = permalink;
        const auto url = e.permalinkURL();
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, expected)
            << permalink.value_or(u"<none>"_s).toStdString();
    }
}

TEST(EscalationTest, BadgesFromPriorityPathOrTwoPaged)
{
    struct Case {
        const char *name;
        bool priority;
        bool path;
        std::optional<QStringList> paging;
        bool expected;
    };
    // One reason is enough for a badge. Paging counts from two people up: lists of none and one
    // give false, while "a" and "b" give true. The path name row has one person paged, so its
    // badge comes from the name.
    const Case cases[] = {
        {"nothing", false, false, std::nullopt, false},
        {"empty paging", false, false, QStringList{}, false},
        {"one paged", false, false, QStringList{u"a"_s}, false},
        {"two paged", false, false, QStringList{u"a"_s, u"b"_s}, true},
        {"priority", true, false, std::nullopt, true},
        {"path name", false, true, QStringList{u"a"_s}, true},
    };
    for (const Case &c : cases) {
        Escalation e = decodeEscalation(minimalEscalation());
        if (c.priority)
            e.priority = EscalationPriority{u"P3"_s};
        if (c.path)
            e.escalationPathName = u""_s;
        e.currentlyPaging = c.paging;
        EXPECT_EQ(e.hasAnyBadge(), c.expected) << c.name;
    }
}

TEST(EscalationTest, CreatorTextNamesWhoPaged)
{
    const QJsonObject ana{{u"email"_s, u"ana@example.com"_s}, {u"name"_s, u"Ana"_s}};
    const QJsonObject datadogAlert{{u"title"_s, u"CPU"_s}, {u"source_type"_s, u"datadog"_s}};
    const QJsonObject httpAlert{{u"title"_s, u"Ping"_s}, {u"source_type"_s, u"http_custom"_s}};
    // Source types match by letter case: "datadog" is a known key with the label Datadog, but the
    // label itself is not a key.
    const QJsonObject unknownAlert{{u"title"_s, u"CPU"_s}, {u"source_type"_s, u"Datadog"_s}};
    const QJsonObject unlabelledAlert{{u"title"_s, u"CPU"_s}};
    const QJsonObject workflow{{u"name"_s, u"Escalate"_s}};
    struct Case {
        const char *name;
        QJsonObject creator;
        QString expected;
    };
    // The user is looked at first, then the alert, then the workflow. An alert holds back the
    // workflow even when its source has no label: the "no source" row has a workflow as well, yet
    // it gives the automatic text.
    const Case cases[] = {
        {"empty", {}, u"You were automatically paged"_s},
        {"user", {{u"user"_s, ana}}, u"Ana paged you"_s},
        {"user wins", {{u"user"_s, ana}, {u"alert"_s, datadogAlert}, {u"workflow"_s, workflow}}, u"Ana paged you"_s},
        {"known source", {{u"alert"_s, datadogAlert}}, u"Datadog triggered an escalation"_s},
        {"shared label", {{u"alert"_s, httpAlert}}, u"HTTP triggered an escalation"_s},
        {"unknown source", {{u"alert"_s, unknownAlert}}, u"You were automatically paged"_s},
        {"no source", {{u"alert"_s, unlabelledAlert}, {u"workflow"_s, workflow}}, u"You were automatically paged"_s},
        {"workflow", {{u"workflow"_s, workflow}}, u"You were paged by a workflow"_s},
    };
    for (const Case &c : cases) {
        // The escalation's own source type is a known key too, and must not be used.
        QJsonValue json = test::withValueAt(minimalEscalation(), u"source_type"_s, u"grafana"_s);
        json = test::withValueAt(json, u"creator"_s, c.creator);
        EXPECT_EQ(decodeEscalation(json).creatorText(), c.expected) << c.name;
    }
}

TEST(EscalationTest, EncodingRoundTripsEveryField)
{
    for (const QJsonValue &json : {fullEscalation(), minimalEscalation()}) {
        const Escalation e = decodeEscalation(json);
        // Reading the encoder's own output back means that it must write each required key in a
        // form the decoder accepts, or this line throws.
        const Escalation back = decodeEscalation(e.toJson());
        // Equality is by id only, so compare the encoded forms.
        EXPECT_EQ(back.toJson(), e.toJson());
        EXPECT_EQ(back.incident, e.incident);
        EXPECT_EQ(back.creator, e.creator);
    }
    // An absent optional is left out of the output, so it cannot come back as null or false.
    EXPECT_FALSE(decodeEscalation(minimalEscalation()).toJson().contains(u"can_acknowledge"_s));
}

TEST(EscalationTest, ActionAndPinResponses)
{
    const auto action = json::decodeDocument<EscalationActionResponse>(test::readFixture(u"escalations/escalation-action.json"_s));
    EXPECT_EQ(action.escalationId, u"01HESC00000000000000000001"_s);
    EXPECT_EQ(action.incidentId, u"01HINC0000000000000000ABCD"_s);
    EXPECT_EQ(action.action, u"ack"_s);
    EXPECT_TRUE(action.success);
    const QJsonValue actionJson = test::fixtureJson(u"escalations/escalation-action.json"_s);
    EXPECT_EQ(failurePathOf<EscalationActionResponse>(test::withValueAt(actionJson, u"success"_s, std::nullopt)), u"$.success"_s);
    // In an action response a null incident_id is an error, while the pin response below takes a
    // missing or null one as no incident.
    EXPECT_EQ(failurePathOf<EscalationActionResponse>(test::withValueAt(actionJson, u"incident_id"_s, QJsonValue::Null)),
              u"$.incident_id"_s);

    EXPECT_EQ(json::decodeDocument<PinIncidentResponse>("{}").incidentId, std::nullopt);
    EXPECT_EQ(json::decodeDocument<PinIncidentResponse>(R"({"incident_id":null})").incidentId, std::nullopt);
    EXPECT_EQ(json::decodeDocument<PinIncidentResponse>(R"({"incident_id":"01H"})").incidentId, u"01H"_s);
    EXPECT_THROW(json::decodeDocument<PinIncidentResponse>(R"({"incident_id":1})"), DecodeError);
}
