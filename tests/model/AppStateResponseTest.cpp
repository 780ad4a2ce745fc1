/*
 * Checks how an app-state response is decoded: what may be absent, what makes the whole response
 * fail, and what is dropped with a log line. The tests build JSON from small helpers and fixture
 * files, pass it through one of the two decodeAppState overloads and inspect the result. Where
 * logging matters, a LogRecorder is created before the decode, because it has to be in place when
 * the lines are written. Notices are treated in two ways: an unknown type is dropped inside a
 * response but throws when the notice is decoded alone.
 */
#include "support/JsonFixtures.h"
#include "LogRecorder.h"
#include "model/AppStateResponse.h"
#include "model/JsonDecode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

QJsonValue appStateFixture(const char *relative)
{
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/") + QString::fromUtf8(relative));
    // A file that cannot be opened gives a null value and no failure at this point, so the tests
    // check that the fixture really is an object before they rely on it.
    return file.open(QIODevice::ReadOnly) ? test::parseJson(file.readAll()) : QJsonValue();
}

// Starts from an object that is already parsed. The overload for text below also runs the JSON
// parser, which is needed for input such as 1e400 that exists only as text.
AppStateResponse decodeAppState(const QJsonObject &object)
{
    return json::decodeValue<AppStateResponse>(object);
}

AppStateResponse decodeAppState(const char *json)
{
    return json::decodeDocument<AppStateResponse>(json);
}

QJsonObject notice(const char *key, const char *type)
{
    return QJsonObject{{"key", key}, {"type", type}, {"short_name", "Short"}, {"description", "Text"}};
}

QJsonObject event(const char *id, const char *type)
{
    return QJsonObject{{"id", id}, {"type", type}, {"occurred_at", "2024-05-01T10:00:00Z"},
                       {"content", QJsonObject()}, {"associated_users", QJsonObject()}};
}

} // namespace

TEST(AppStateResponseTest, EveryKeyMayBeMissingOrNull)
{
    for (const char *json : {"{}", R"({"escalations":null,"has_content":null,"incident":null,"events":null,
                                     "events_last_seen_at":null,"current_user_in_active_call_session":null,
                                     "user":null,"notices":null})"}) {
        // Each document gets its own recorder, so lines from the first pass cannot be counted in
        // the second.
        test::LogRecorder log;
        const AppStateResponse r = decodeAppState(json);
        EXPECT_TRUE(r.escalations.isEmpty()) << json;
        EXPECT_FALSE(r.hasContent);
        EXPECT_FALSE(r.incident);
        EXPECT_TRUE(r.events.isEmpty());
        EXPECT_FALSE(r.eventsLastSeenAt);
        EXPECT_FALSE(r.currentUserInActiveCallSession);
        EXPECT_FALSE(r.user);
        EXPECT_TRUE(r.notices.isEmpty());
        // Leaving the user out or sending null is normal and stays silent, unlike a user object
        // without user_state, which is logged.
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(AppStateResponseTest, ANumberBeyondADoubleInEventContentSpoilsNothing)
{
    // Both numbers exceed the largest double, about 1.8e308. The score becomes null, and the event
    // that carries it is kept.
    const AppStateResponse r = decodeAppState(R"({"events":[{"id":"e1","type":"incident_update","occurred_at":"2024-05-01T10:00:00Z",
        "content":{"score":1e400,"nested":[2e999]},"associated_users":{}}]})");
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_TRUE(r.events.first().content.value(u"score"_s).isNull());
}

TEST(AppStateResponseTest, AFullResponseDecodesInOrder)
{
    const QJsonValue escalation = appStateFixture("escalations/escalation-full.json");
    const QJsonValue incident = appStateFixture("incidents/incident-full.json");
    ASSERT_TRUE(escalation.isObject());
    ASSERT_TRUE(incident.isObject());
    QJsonObject second = escalation.toObject();
    second.insert("id"_L1, "01HESC-second"_L1);
    const AppStateResponse r = decodeAppState(QJsonObject{
        {"escalations", QJsonArray{escalation, second}},
        {"has_content", true},
        {"incident", incident},
        {"events", QJsonArray{event("E1", "incident_update"), event("E2", "brand_new_type")}},
        {"events_last_seen_at", "2024-05-01T09:00:00Z"},
        {"current_user_in_active_call_session", true},
        {"user", QJsonObject{{"user_state", "on_call"}}},
        {"notices", QJsonArray{notice("a", "info"), notice("a", "info"), notice("b", "error")}},
    });
    ASSERT_EQ(r.escalations.size(), 2);
    EXPECT_EQ(r.escalations[1].id, "01HESC-second");
    EXPECT_TRUE(r.hasContent);
    ASSERT_TRUE(r.incident);
    ASSERT_EQ(r.events.size(), 2);
    EXPECT_EQ(r.events[0].type, EventType::incidentUpdate);
    // An event of an unfamiliar type is kept and marked unknown, whereas a notice of an unfamiliar
    // type is dropped.
    EXPECT_EQ(r.events[1].type, EventType::unknown);
    EXPECT_EQ(r.eventsLastSeenAt, "2024-05-01T09:00:00Z");
    EXPECT_TRUE(r.currentUserInActiveCallSession);
    EXPECT_EQ(r.user, PluginUser{"on_call"});
    // The same notice twice stays twice, in the order received.
    ASSERT_EQ(r.notices.size(), 3);
    EXPECT_EQ(r.notices[0], r.notices[1]);
    EXPECT_EQ(r.notices[2].type, PluginNotice::NoticeType::error);
    EXPECT_EQ(r.notices[0].id(), "a");
}

TEST(AppStateResponseTest, AnyOtherFailureFailsTheWholeResponse)
{
    QJsonObject brokenEscalation = appStateFixture("escalations/escalation-minimal.json").toObject();
    // An unreadable fixture would give an empty object, and the row that uses it would then throw
    // for lack of every key, not just for lack of the id.
    ASSERT_FALSE(brokenEscalation.isEmpty());
    brokenEscalation.remove("id"_L1);
    QJsonObject noticeWithoutDescription = notice("k", "info");
    noticeWithoutDescription.remove("description"_L1);
    QJsonObject eventWithoutUsers = event("E1", "slack_message");
    eventWithoutUsers.remove("associated_users"_L1);

    // In the escalation and event rows a good member stands before the bad one, which shows that
    // one bad member costs the whole response and is not skipped. The notice rows mark the limit
    // of what is forgiven: a type that is unknown text is dropped, but a type that is missing or a
    // number throws.
    const struct {
        const char *name;
        QJsonObject response;
    } failures[] = {
        {"has_content as text", {{"has_content", "true"}}},
        {"escalations not a list", {{"escalations", QJsonObject()}}},
        {"one escalation without id",
         {{"escalations", QJsonArray{appStateFixture("escalations/escalation-minimal.json"), brokenEscalation}}}},
        {"one event without associated users", {{"events", QJsonArray{event("E0", "slack_message"), eventWithoutUsers}}}},
        {"user not an object", {{"user", "on_call"}}},
        {"notices not a list", {{"notices", notice("k", "info")}}},
        {"notice not an object", {{"notices", QJsonArray{"info"}}}},
        {"notice without description", {{"notices", QJsonArray{noticeWithoutDescription}}}},
        {"notice type not a string", {{"notices", QJsonArray{QJsonObject{{"key", "k"}, {"type", 1}, {"short_name", "s"}, {"description", "d"}}}}}},
        {"notice without type", {{"notices", QJsonArray{QJsonObject{{"key", "k"}, {"short_name", "s"}, {"description", "d"}}}}}},
        {"flag as a number", {{"current_user_in_active_call_session", 1}}},
        {"last seen as a number", {{"events_last_seen_at", 1}}},
    };
    for (const auto &f : failures)
        EXPECT_THROW(decodeAppState(f.response), DecodeError) << f.name;
}

// A newer service must not stop every poll: an unknown notice type or a user without a usable
// seat drops just that part, with one info line naming it.
TEST(AppStateResponseTest, UnknownNoticeTypesAndUnusableUsersAreDroppedAndLogged)
{
    // In the first row only "b" has a type that is not known, so "a" and "c" remain in their order
    // and a single line must mention both "b" in quotes and critical. Types match by letter case,
    // so "Info" is unknown too. A user whose user_state is missing, null or a number is dropped in
    // the same way.
    const struct {
        const char *name;
        QJsonObject response;
        QStringList keptNotices;
        bool hasUser;
        QStringList logMentions;  // each dropped part gives one line that contains these
    } cases[] = {
        {"new notice type", {{"notices", QJsonArray{notice("a", "info"), notice("b", "critical"), notice("c", "warning")}}},
         {"a", "c"}, false, {"\"b\"", "critical"}},
        {"type in another letter case", {{"notices", QJsonArray{notice("a", "Info")}}}, {}, false, {"\"a\"", "Info"}},
        {"user without user_state", {{"user", QJsonObject()}, {"has_content", true}}, {}, false, {"user_state"}},
        {"user_state null", {{"user", QJsonObject{{"user_state", QJsonValue::Null}}}}, {}, false, {"user_state"}},
        {"user_state not text", {{"user", QJsonObject{{"user_state", 3}}}}, {}, false, {"user_state"}},
        {"usable user", {{"user", QJsonObject{{"user_state", "viewer"}}}}, {}, true, {}},
    };
    for (const auto &c : cases) {
        test::LogRecorder log;
        const AppStateResponse r = decodeAppState(c.response);
        QStringList kept;
        for (const PluginNotice &n : r.notices)
            kept.append(n.key);
        EXPECT_EQ(kept, c.keptNotices) << c.name;
        EXPECT_EQ(r.user.has_value(), c.hasUser) << c.name;
        // Rows without mentions expect silence, so they end here; going on would fail the check
        // for exactly one line.
        if (c.logMentions.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty()) << c.name;
            continue;
        }
        // This has to be an ASSERT, because first() below needs a line to exist. It ends the whole
        // test, so later rows do not run after a failure here.
        ASSERT_EQ(log.lines().size(), 1) << c.name;
        const test::LoggedLine &line = log.lines().first();
        EXPECT_EQ(line.level, BreadcrumbLevel::info) << c.name;
        EXPECT_EQ(line.category, "app-state") << c.name;
        for (const QString &mention : c.logMentions)
            EXPECT_TRUE(line.message.contains(mention)) << c.name << ": " << line.message.toStdString();
    }

    // The rest of the response still arrives.
    test::LogRecorder log;
    const AppStateResponse r = decodeAppState(QJsonObject{{"has_content", true},
                                                  {"user", QJsonObject()},
                                                  {"notices", QJsonArray{notice("x", "critical")}},
                                                  {"events", QJsonArray{event("E1", "incident_update")}}});
    EXPECT_TRUE(r.hasContent);
    EXPECT_EQ(r.events.size(), 1);
    // One line for each dropped part: the user without user_state and the notice with the type
    // critical.
    EXPECT_EQ(log.lines().size(), 2);
}

TEST(AppStateResponseTest, NoticesCompareByEveryField)
{
    // The key does not decide equality: all the notices here share "k", yet a change of the
    // description or the type alone makes them unequal.
    const auto a = json::decodeValue<PluginNotice>(notice("k", "info"));
    QJsonObject other = notice("k", "info");
    other.insert("description"_L1, "Other"_L1);
    EXPECT_NE(a, json::decodeValue<PluginNotice>(other));
    EXPECT_NE(a, json::decodeValue<PluginNotice>(notice("k", "warning")));
    EXPECT_EQ(a, json::decodeValue<PluginNotice>(notice("k", "info")));
    // On its own a notice decodes strictly.
    EXPECT_THROW(json::decodeValue<PluginNotice>(notice("k", "critical")), DecodeError);
    // Raw names match by exact letter case, in line with the "Info" notice dropped above; a miss
    // gives an empty result and does not throw.
    EXPECT_EQ(PluginNotice::NoticeType::fromRawValue(u"warning"), PluginNotice::NoticeType::warning);
    EXPECT_FALSE(PluginNotice::NoticeType::fromRawValue(u"Warning"));
}
