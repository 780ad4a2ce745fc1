/*
 * Decodes incident JSON into model structs and checks the decoded members, the path named when
 * decoding fails, and the texts, icons and sort keys derived from them. Decoding tests start from
 * a fixture, swap or remove one member by path and decode again, so a row shows the effect of a
 * single change. Tests of derived values mostly build structs in memory, by aggregate
 * initialisation and the two helpers below, which ties them to the member order of those structs.
 * Where whole structs are compared, the result rests on their equality operators, which
 * EqualityCoversEveryMember probes separately. The tests share no mutable state and can run in any
 * order.
 */
#include "model/Incident.h"
#include "model/JsonDecode.h"
#include "model/Team.h"
#include "support/JsonFixtures.h"

#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {
QJsonValue fullIncident()
{
    return test::fixtureJson(u"incidents/incident-full.json"_s);
}

Incident decodeIncident(const QJsonValue &v)
{
    return json::decodeValue<Incident>(v);
}

using test::failurePathOf;

// Only the name and category vary between callers. The id is fixed and both optional members stay
// absent, so a test that needs a rank or a description has to build its own IncidentStatus.
IncidentStatus status(const QString &name, const QString &category = u"active"_s)
{
    return IncidentStatus{u"s"_s, name, std::nullopt, category, std::nullopt};
}

// The user id doubles as the display name, so a test can recognise the chosen user by one short
// word. Passing nullopt for userId leaves the assignee unset, which stands for a role that nobody
// fills.
IncidentRoleAssignment assignment(const std::optional<QString> &roleType, const std::optional<QString> &userId)
{
    IncidentRoleAssignment a;
    a.role = IncidentRole{u"r"_s, u"Role"_s, roleType, std::nullopt};
    if (userId)
        a.assignee = IncidentUser{*userId, *userId, std::nullopt, std::nullopt};
    return a;
}
} // namespace

TEST(IncidentTest, FullIncidentDecodesEveryMember)
{
    const Incident i = decodeIncident(fullIncident());
    EXPECT_EQ(i.id, u"01HINC0000000000000000ABCD"_s);
    // As a double this number would round to 9007199254740992, so the check fails if the decoder
    // takes the value through floating point.
    EXPECT_EQ(i.externalId, 9007199254740993LL); // beyond 2^53, exact
    EXPECT_EQ(i.name, u"Checkout API returning 502s"_s);
    EXPECT_EQ(i.reference, u"INC-4821"_s);
    EXPECT_EQ(i.summary->markdown, u"Customers see **502** errors at checkout."_s);
    EXPECT_EQ(i.visibility, u"public"_s);
    EXPECT_EQ(i.statusCategory, u"active"_s);
    // Comparing the struct as a whole also requires the description to have nothing but its
    // markdown. A member by member check could pass over an unexpected extra value.
    EXPECT_EQ(i.severity, (Severity{u"01HSEV0CRIT"_s, u"critical"_s, TextDocument{std::nullopt, u"Customer-facing outage"_s}, 4, 4}));
    EXPECT_EQ(i.incidentStatus, (IncidentStatus{u"01HSTATUS0INV"_s, u"investigating"_s,
                                                TextDocument{std::nullopt, u"We are looking into it"_s}, u"active"_s, 2}));
    EXPECT_EQ(i.incidentType, (IncidentType{u"01HTYPE0SEC"_s, u"Security"_s}));
    EXPECT_EQ(i.slackChannelURL, u"https://example.slack.com/archives/C0123"_s);
    EXPECT_EQ(i.metaSummary, u"Checkout 502s for EU customers"_s);
    EXPECT_EQ(i.permalink, u"https://app.example.com/acme/incidents/4821"_s);
    EXPECT_EQ(i.callURL, u"https://meet.example.com/abc-defg-hij"_s);
    EXPECT_EQ(i.msTeamsChannelURL, u"https://teams.example.com/l/channel/19"_s);
    // This has to stop the test on a mismatch, because the at() calls below need indexes 0 to 2 to
    // exist.
    ASSERT_EQ(i.incidentRoleAssignments->size(), 3);
    EXPECT_EQ(i.incidentRoleAssignments->at(0).role,
              (IncidentRole{u"01HROLE0COMMS"_s, u"Communications"_s, u"reporter"_s, u"comms"_s}));
    // An assignment without a user keeps its place in the list instead of being dropped, so the
    // third one is still found at index 2.
    EXPECT_EQ(i.incidentRoleAssignments->at(1).assignee, std::nullopt);
    EXPECT_EQ(i.incidentRoleAssignments->at(2).role.shortform, std::nullopt);
    EXPECT_EQ(i.incidentRoleAssignments->at(2).assignee,
              (IncidentUser{u"01HUSER0JONAS"_s, u"Jonas Berg"_s, u"jonas@example.com"_s, u"https://avatars.example.com/jonas.png"_s}));
}

TEST(IncidentTest, OptionalMembersMissingOrNullAreAbsent)
{
    // The same expectations run over both ways of being absent: a key that is not there and a key
    // whose value is null.
    for (const QString fixture : {u"incidents/incident-minimal.json"_s, u"incidents/incident-nulls.json"_s}) {
        const Incident i = decodeIncident(test::fixtureJson(fixture));
        // A single optional that holds a value makes the whole expression true and fails the
        // check. The message names the fixture but not the member.
        EXPECT_FALSE(i.summary || i.severity || i.incidentType || i.slackChannelURL || i.metaSummary
                     || i.permalink || i.callURL || i.msTeamsChannelURL || i.incidentRoleAssignments)
            << fixture.toStdString();
        // The status itself is a required member, so its own optional members can be read without
        // testing for it first.
        EXPECT_FALSE(i.incidentStatus.rank || i.incidentStatus.description) << fixture.toStdString();
    }
    // Values are not checked by content: empty text and negative numbers decodeIncident.
    const Incident nulls = decodeIncident(test::fixtureJson(u"incidents/incident-nulls.json"_s));
    EXPECT_EQ(nulls.externalId, -3);
    // Qt treats a null QString and an empty one as equal, so this accepts either form.
    EXPECT_EQ(nulls.name, QString());
}

TEST(IncidentTest, KeyOrderAndUnknownKeysDoNotMatter)
{
    // The raw bytes are decoded here, not a QJsonValue, because QJsonObject keeps its keys sorted
    // and would hide the difference in order that this test is about.
    const Incident a = json::decodeDocument<Incident>(test::readFixture(u"incidents/incident-minimal.json"_s));
    const Incident b = json::decodeDocument<Incident>(
        R"({"incident_status":{"category":"triage","name":"Triage","id":"01HSTATUS0TRI","color":"#fff"},)"
        R"("status_category":"triage","visibility":"private","reference":"INC-17","name":"Disk filling up on db-3",)"
        R"("external_id":17,"id":"01HINC0000000000000000MINI","unknown":{"nested":[1,2]}})");
    EXPECT_EQ(a, b);
}

// One bad member anywhere fails the whole document, and the error names where.
TEST(IncidentTest, BadMemberFailsTheWholeListAndNamesIt)
{
    // Serves as the valid neighbour in the list and as the base for each damaged copy. withValueAt
    // returns the changed value, so one row cannot affect the next.
    const QJsonValue good = fullIncident();
    struct Case {
        QString path;
        std::optional<QJsonValue> value; // none removes the key
        QString failure;
    };
    // The first column separates steps with slashes, and a number picks an array element. The
    // third is the path in the error, with $ for the root. For example, removing
    // incident_role_assignments/1/role gives $[1].incident_role_assignments[1].role, where the
    // first [1] is the incident's place in the list and the second the assignment's. A missing key
    // is reported at the place where it was expected, just like a null or a value of the wrong
    // kind.
    const Case cases[] = {
        {u"external_id"_s, std::nullopt, u"$[1].external_id"_s},
        {u"external_id"_s, QJsonValue::Null, u"$[1].external_id"_s},
        {u"external_id"_s, u"4821"_s, u"$[1].external_id"_s},
        {u"external_id"_s, 48.5, u"$[1].external_id"_s},
        {u"external_id"_s, 1e19, u"$[1].external_id"_s}, // beyond 64 bits
        {u"id"_s, 7, u"$[1].id"_s},
        {u"visibility"_s, std::nullopt, u"$[1].visibility"_s},
        {u"status_category"_s, QJsonValue::Null, u"$[1].status_category"_s},
        {u"incident_status"_s, std::nullopt, u"$[1].incident_status"_s},
        {u"incident_status"_s, u"active"_s, u"$[1].incident_status"_s},
        {u"incident_status/category"_s, std::nullopt, u"$[1].incident_status.category"_s},
        {u"incident_status/rank"_s, u"2"_s, u"$[1].incident_status.rank"_s},
        {u"severity/rank"_s, std::nullopt, u"$[1].severity.rank"_s},
        {u"severity/bucketed_rank"_s, false, u"$[1].severity.bucketed_rank"_s},
        {u"incident_type/name"_s, QJsonValue::Null, u"$[1].incident_type.name"_s},
        {u"meta_summary"_s, QJsonArray{}, u"$[1].meta_summary"_s},
        {u"call_url"_s, QJsonObject{}, u"$[1].call_url"_s},
        {u"incident_role_assignments"_s, QJsonObject{}, u"$[1].incident_role_assignments"_s},
        {u"incident_role_assignments/1/role"_s, std::nullopt, u"$[1].incident_role_assignments[1].role"_s},
        {u"incident_role_assignments/2/assignee/email"_s, 1, u"$[1].incident_role_assignments[2].assignee.email"_s},
        {u"incident_role_assignments/0/role/role_type"_s, true, u"$[1].incident_role_assignments[0].role.role_type"_s},
        // These decodeIncident: a missing optional, null severity, an unknown category, a list element
        // without assignee, a role without role type and shortform, integral numbers written as doubles.
        {u"severity"_s, QJsonValue::Null, u"<decoded>"_s},
        {u"severity/bucketed_rank"_s, std::nullopt, u"<decoded>"_s},
        {u"incident_status/rank"_s, std::nullopt, u"<decoded>"_s},
        {u"incident_status/category"_s, u"something-new"_s, u"<decoded>"_s},
        {u"incident_role_assignments/0/assignee"_s, std::nullopt, u"<decoded>"_s},
        {u"incident_role_assignments/0/role"_s, QJsonObject{{u"id"_s, u"r"_s}, {u"name"_s, u"R"_s}}, u"<decoded>"_s},
        {u"external_id"_s, 4821.0, u"<decoded>"_s},
    };
    for (const Case &c : cases) {
        // The damaged incident sits between two good ones, so the expected index 1 shows that
        // elements are counted from zero and that a good first element does not rescue the list.
        const QJsonArray list{good, test::withValueAt(good, c.path, c.value), good};
        // Rows that must decode use the same comparison, as failurePathOf then yields the text
        // <decoded> in place of a path.
        EXPECT_EQ(failurePathOf<QList<Incident>>(list), c.failure) << c.path.toStdString();
    }
}

// The first failure in the tool's key order is the one reported.
TEST(IncidentTest, FirstFailureFollowsCodingKeyOrder)
{
    // Errors are added one at a time and kept. With external_id missing and permalink of the wrong
    // kind, permalink is reported, so the order is not alphabetical. Once reference is missing
    // too, it is reported ahead of both. Moving a read in the decoder can therefore change which
    // error a user sees.
    QJsonValue bad = test::withValueAt(fullIncident(), u"external_id"_s, std::nullopt);
    bad = test::withValueAt(bad, u"permalink"_s, 5);
    EXPECT_EQ(failurePathOf<Incident>(bad), u"$.permalink"_s);
    bad = test::withValueAt(bad, u"reference"_s, std::nullopt);
    EXPECT_EQ(failurePathOf<Incident>(bad), u"$.reference"_s);
}

TEST(IncidentTest, EqualityCoversEveryMember)
{
    const QJsonValue json = fullIncident();
    const Incident base = decodeIncident(json);
    // Two decodes of the same JSON must be equal. Without this, an operator that found everything
    // different would pass all the rows below.
    EXPECT_EQ(base, decodeIncident(json));

    const QJsonArray roles = json[u"incident_role_assignments"_s].toArray();
    // Holds the same three assignments with the first two exchanged, so equality must depend on
    // order and not only on content.
    const QJsonArray swapped{roles[1], roles[0], roles[2]};
    struct Case {
        QString path;
        std::optional<QJsonValue> value;
    };
    // Each row alters one place, from top-level text down to the type of a mark deep in the
    // summary's text tree. The last row lowers external_id by one, from 9007199254740993 to
    // 9007199254740992. Both give the same double, so only an integer comparison tells them apart.
    const Case cases[] = {
        {u"incident_role_assignments"_s, swapped},
        {u"incident_role_assignments/2/assignee/avatar_url"_s, std::nullopt},
        {u"summary/text_node/content/0/content/1/marks/0/type"_s, u"italic"_s},
        {u"summary/markdown"_s, std::nullopt},
        {u"severity/description/markdown"_s, u"Customer-facing outage."_s},
        {u"incident_status/rank"_s, std::nullopt},
        {u"ms_teams_channel_url"_s, std::nullopt},
        {u"name"_s, u"checkout API returning 502s"_s},
        {u"external_id"_s, 9007199254740992LL},
    };
    for (const Case &c : cases)
        EXPECT_NE(decodeIncident(test::withValueAt(json, c.path, c.value)), base) << c.path.toStdString();
}

TEST(IncidentTest, EncodingRoundTrips)
{
    for (const QString fixture :
         {u"incidents/incident-full.json"_s, u"incidents/incident-minimal.json"_s, u"incidents/incident-nulls.json"_s}) {
        const Incident incident = decodeIncident(test::fixtureJson(fixture));
        const QJsonObject encoded = incident.toJson();
        // Decoded values are compared, not JSON text, since nulls in a fixture are not written
        // back and the two objects may differ while meaning the same.
        EXPECT_EQ(decodeIncident(encoded), incident) << fixture.toStdString();
        // Optional members are written only when present.
        for (const QString &key : encoded.keys())
            EXPECT_FALSE(encoded.value(key).isNull()) << key.toStdString();
    }
    // An absent severity leaves no key behind at all, which a reader can tell apart from a null.
    EXPECT_FALSE(decodeIncident(test::fixtureJson(u"incidents/incident-minimal.json"_s)).toJson().contains(u"severity"_s));
}

TEST(IncidentTest, DisplaySummaryPrefersMetaSummary)
{
    const QJsonValue full = fullIncident();
    struct Case {
        std::optional<QJsonValue> metaSummary;
        std::optional<QJsonValue> summary;
        std::optional<QString> expected;
    };
    const QJsonObject withMarkdown{{u"markdown"_s, u"**md**"_s}};
    const QJsonObject treeOnly{{u"text_node"_s, QJsonObject{{u"type"_s, u"doc"_s}}}};
    // The choice depends on presence, not on content. An empty meta_summary still wins over the
    // markdown "**md**", while a missing or null one falls back to the markdown, even when that is
    // empty. A summary with only a text tree gives no value, as the tree is not turned into text
    // here.
    const Case cases[] = {
        {u"plain"_s, withMarkdown, u"plain"_s},
        {u""_s, withMarkdown, u""_s},
        {std::nullopt, withMarkdown, u"**md**"_s},
        {QJsonValue::Null, QJsonObject{{u"markdown"_s, u""_s}}, u""_s},
        {std::nullopt, treeOnly, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Both members are overwritten or removed in the full fixture, so nothing of its own
        // summaries can reach the result.
        QJsonValue json = test::withValueAt(full, u"meta_summary"_s, c.metaSummary);
        json = test::withValueAt(json, u"summary"_s, c.summary);
        EXPECT_EQ(decodeIncident(json).displaySummary(), c.expected) << c.expected.value_or(u"<none>"_s).toStdString();
    }
}

TEST(IncidentTest, SubtitleJoinsCapitalisedParts)
{
    struct Case {
        std::optional<QString> severity;
        QString status;
        std::optional<QString> type;
        QString expected;
    };
    // Severity and status get a capital at the start of each word and lower case after it, so
    // "SEV1" becomes "Sev1"; the type is left alone, as "data LOSS" shows. A hyphen does not start
    // a new word, hence "Post-incident". An absent part takes its separator with it, but an empty
    // one still counts: empty status and type give a lone separator.
    const Case cases[] = {
        {u"critical"_s, u"investigating"_s, u"Security"_s, u"Critical \u2022 Investigating \u2022 Security"_s},
        {std::nullopt, u"investigating"_s, std::nullopt, u"Investigating"_s},
        {u"SEV1"_s, u"in progress"_s, std::nullopt, u"Sev1 \u2022 In Progress"_s},
        {u"SEV1"_s, u"fixing the issue"_s, u"data LOSS"_s, u"Sev1 \u2022 Fixing The Issue \u2022 data LOSS"_s},
        {u""_s, u"triage"_s, std::nullopt, u" \u2022 Triage"_s},
        {std::nullopt, u""_s, u""_s, u" \u2022 "_s},
        {u"minor"_s, u"post-incident"_s, std::nullopt, u"Minor \u2022 Post-incident"_s},
    };
    for (const Case &c : cases) {
        Incident incident;
        // The optional is left unset when the row has no severity. An empty name would count as a
        // part and add a separator.
        if (c.severity)
            incident.severity = Severity{u"sev"_s, *c.severity, std::nullopt, 1, std::nullopt};
        incident.incidentStatus = status(c.status);
        if (c.type)
            incident.incidentType = IncidentType{u"t"_s, *c.type};
        EXPECT_EQ(incident.subtitleText(), c.expected) << c.expected.toStdString();
    }
    // The separator is space, U+2022, space: five bytes of UTF-8.
    EXPECT_EQ(u" \u2022 "_s.toUtf8(), QByteArray(" \xE2\x80\xA2 "));
}

TEST(IncidentTest, LeadAssigneeIsFirstLeadWithAnAssignee)
{
    using Assignments = QList<IncidentRoleAssignment>;
    struct Case {
        const char *name;
        std::optional<Assignments> assignments;
        std::optional<QString> expectedUser;
    };
    // A lead without a user is passed over and the search goes on, so the third row gives ana.
    // With two filled leads the earlier one, di, is taken. The role type must be exactly "lead":
    // "Lead" and an absent type do not match.
    const Case cases[] = {
        {"absent list", std::nullopt, std::nullopt},
        {"empty list", Assignments{}, std::nullopt},
        {"first lead has nobody", Assignments{assignment(u"lead"_s, std::nullopt), assignment(u"lead"_s, u"ana"_s)}, u"ana"_s},
        {"non-lead first", Assignments{assignment(u"reporter"_s, u"bo"_s), assignment(u"lead"_s, u"cy"_s)}, u"cy"_s},
        {"two leads", Assignments{assignment(u"lead"_s, u"di"_s), assignment(u"lead"_s, u"ed"_s)}, u"di"_s},
        {"case matters", Assignments{assignment(u"Lead"_s, u"fa"_s)}, std::nullopt},
        {"no role type", Assignments{assignment(std::nullopt, u"gu"_s)}, std::nullopt},
    };
    for (const Case &c : cases) {
        Incident incident;
        incident.incidentRoleAssignments = c.assignments;
        const auto lead = incident.leadAssignee();
        // The id is wrapped explicitly so that both arms of the conditional share the type
        // std::optional<QString>.
        EXPECT_EQ(lead ? std::optional<QString>(lead->id) : std::nullopt, c.expectedUser) << c.name;
    }
    // In the fixture the first assignment is a reporter and the second has no user, so the search
    // must reach the third.
    const auto fromFixture = decodeIncident(fullIncident()).leadAssignee();
    ASSERT_TRUE(fromFixture);
    EXPECT_EQ(fromFixture->name, u"Jonas Berg"_s);
}

TEST(IncidentTest, SeverityIconByBucketedRankAlone)
{
    // Buckets 1 to 4 have icons of their own. Zero, negative, larger and absent values share the
    // unset icon.
    const std::pair<std::optional<qint64>, const char *> cases[] = {
        {1, "severity-low"}, {2, "severity-medium"}, {3, "severity-high"}, {4, "severity-critical"},
        {0, "severity-unset"}, {5, "severity-unset"}, {-1, "severity-unset"}, {std::nullopt, "severity-unset"},
        {4294967297LL, "severity-unset"}, // 2^32 + 1 must not wrap to 1
    };
    for (const auto &[bucket, icon] : cases) {
        // The name "critical" and the rank 4 stay fixed in all rows, so bucket 1 must still give
        // the low icon.
        const Severity severity{u"s"_s, u"critical"_s, std::nullopt, 4, bucket};
        EXPECT_EQ(severity.iconName(), QLatin1StringView(icon)) << icon << " " << bucket.value_or(-99);
    }
}

TEST(IncidentTest, StatusIconAndSortKeyByExactCategory)
{
    struct Case {
        const char *category;
        const char *icon;
        int sortKey;
    };
    // The category is matched letter for letter: a capital, a trailing space or another spelling
    // gives the empty icon and key 99, which sorts after the known keys 1 to 8. Note that the
    // category is spelled "canceled" while its icon is "status-cancelled".
    const Case cases[] = {
        {"triage", "status-triage", 1},          {"active", "status-active", 2},
        {"post-incident", "status-monitoring", 3}, {"closed", "status-closed", 4},
        {"merged", "status-merged", 5},          {"declined", "status-declined", 6},
        {"canceled", "status-cancelled", 7},     {"paused", "status-paused", 8},
        {"Triage", "status-empty", 99},          {"cancelled", "status-empty", 99},
        {"", "status-empty", 99},                {"active ", "status-empty", 99},
    };
    for (const Case &c : cases) {
        const IncidentStatus s = status(u"x"_s, QString::fromUtf8(c.category));
        EXPECT_EQ(s.iconName(), QLatin1StringView(c.icon)) << c.category;
        EXPECT_EQ(s.categorySortKey(), c.sortKey) << c.category;
    }
}

TEST(IncidentTest, StatusListDecodesWithOptionalRank)
{
    const auto statuses = json::decodeValue<QList<IncidentStatus>>(test::fixtureJson(u"incidents/status-list.json"_s));
    ASSERT_EQ(statuses.size(), 5);
    // The third status has neither a rank nor a known category and still decodes, falling back to
    // the last sort position.
    EXPECT_EQ(statuses[2].rank, std::nullopt);
    EXPECT_EQ(statuses[2].categorySortKey(), 99);
    EXPECT_EQ(statuses[3].description->textNode, (TextNode{u"doc"_s, {}, {}, {}, {}}));
}

TEST(IncidentTest, TeamsCompareAndHashByIdThenName)
{
    const auto teams = json::decodeValue<QList<Team>>(test::fixtureJson(u"incidents/teams.json"_s));
    ASSERT_EQ(teams.size(), 2);
    EXPECT_EQ(teams[0], (Team{u"team-payments"_s, u"Payments"_s}));
    const Team renamed{u"team-payments"_s, u"Payments EU"_s};
    EXPECT_NE(teams[0], renamed);
    // Equal teams must hash alike under the same seed, or QSet could keep both.
    EXPECT_EQ(qHash(teams[0], 7), qHash(Team{u"team-payments"_s, u"Payments"_s}, 7));
    // Four teams go in and three remain: the repeated Payments merges with the first, while the
    // renamed one stays separate despite its equal id.
    const QSet<Team> set{teams[0], teams[1], Team{u"team-payments"_s, u"Payments"_s}, renamed};
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(failurePathOf<QList<Team>>(test::withValueAt(test::fixtureJson(u"incidents/teams.json"_s), u"1/name"_s, std::nullopt)),
              u"$[1].name"_s);
}
