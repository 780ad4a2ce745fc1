/*
 * Decodes whole list responses from JSON text and checks two things: what a caller gets when
 * optional parts are present or left out, and that a fault in a required part throws DecodeError
 * instead of giving a shorter list. The inputs are string literals with fixture files spliced in
 * as raw bytes, so each fixture must itself be a complete JSON value.
 */
#include "model/JsonDecode.h"
#include "model/ListIncidentRolesResponse.h"
#include "model/ListIncidentsByStatusResponse.h"
#include "model/ListIncidentsResponse.h"
#include "model/ListTeamsResponse.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {
// A file that can't be opened gives an empty array rather than an error, so a caller that depends
// on the content has to check for that itself.
QByteArray listFixture(const char *name)
{
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/") + QString::fromUtf8(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(ListResultsTest, ListsDecodeWithTheirOptionalParts)
{
    const QByteArray incident = listFixture("incidents/incident-minimal.json");
    ASSERT_FALSE(incident.isEmpty());

    const auto byStatus = json::decodeDocument<ListIncidentsByStatusResponse>(
        R"({"results":{"st-tri":{"incidents":[)" + incident + R"(],"pagination_meta":{"after":"c2","total_record_count":9}}}})");
    // The input has no available_statuses key, and that must show as an unset optional, not as an
    // empty list.
    EXPECT_FALSE(byStatus.availableStatuses);
    // Checked before the lookup below, because value() gives a default bucket for an absent key
    // and the later failures would then mislead.
    ASSERT_EQ(byStatus.results.keys(), QStringList{"st-tri"});
    const StatusBucketResult bucket = byStatus.results.value("st-tri"_L1);
    ASSERT_EQ(bucket.incidents.size(), 1);
    EXPECT_EQ(bucket.incidents[0].reference, "INC-17");
    ASSERT_TRUE(bucket.paginationMeta);
    EXPECT_EQ(bucket.paginationMeta->value("after"_L1), AnyCodable::fromString("c2"_L1));

    // An empty results object is a valid answer with no buckets; leaving the key out is an error,
    // as the next test expects.
    EXPECT_TRUE(json::decodeDocument<ListIncidentsByStatusResponse>(R"({"results":{}})").results.isEmpty());

    const auto page = json::decodeDocument<ListIncidentsResponse>(
        R"({"incidents":[)" + incident + R"(],"available_statuses":)" + listFixture("incidents/status-list.json") + "}");
    EXPECT_EQ(page.incidents.size(), 1);
    ASSERT_TRUE(page.availableStatuses);
    EXPECT_EQ(page.availableStatuses->size(), 5);
    EXPECT_FALSE(page.paginationMeta);

    const auto teams = json::decodeDocument<ListTeamsResponse>(R"({"teams":)" + listFixture("incidents/teams.json") + "}");
    EXPECT_EQ(teams.teams.size(), 2);
    EXPECT_FALSE(teams.paginationMeta);

    // The second role has no role_type and must still decode, which the size check shows.
    const auto roles = json::decodeDocument<ListIncidentRolesResponse>(
        R"({"incident_roles":[{"id":"r1","name":"Lead","role_type":"lead"},{"id":"r2","name":"Scribe"}]})");
    ASSERT_EQ(roles.incidentRoles.size(), 2);
    EXPECT_EQ(roles.incidentRoles[0].roleType, "lead");
}

TEST(ListResultsTest, OneBadElementFailsTheWholeList)
{
    const QByteArray incident = listFixture("incidents/incident-minimal.json");
    // Well-formed JSON that lacks only the incident's reference. It is placed after a good
    // incident, so a decoder that skipped bad elements would return one incident and fail the
    // test.
    const QByteArray broken = R"({"id":"x","name":"no reference"})";
    const struct {
        const char *name;
        // Wrapping each call in a function without a result lets one table hold different response
        // types.
        std::function<void()> decode;
    } failures[] = {
        {"teams missing", [] { json::decodeDocument<ListTeamsResponse>(R"({"pagination_meta":{}})"); }},
        {"team without name", [] { json::decodeDocument<ListTeamsResponse>(R"({"teams":[{"id":"t"}]})"); }},
        {"bucket without incidents", [] { json::decodeDocument<ListIncidentsByStatusResponse>(R"({"results":{"s":{}}})"); }},
        {"results missing", [] { json::decodeDocument<ListIncidentsByStatusResponse>(R"({"available_statuses":[]})"); }},
        {"one broken incident",
         [&] { json::decodeDocument<ListIncidentsResponse>("{\"incidents\":[" + incident + "," + broken + "]}"); }},
        {"pagination meta not an object",
         [&] { json::decodeDocument<ListIncidentsResponse>("{\"incidents\":[],\"pagination_meta\":[]}"); }},
        {"roles missing", [] { json::decodeDocument<ListIncidentRolesResponse>("{}"); }},
    };
    for (const auto &f : failures)
        EXPECT_THROW(f.decode(), DecodeError) << f.name;
}
