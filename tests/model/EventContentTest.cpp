/*
 * Checks how event content JSON becomes typed records. A literal or fixture value is parsed,
 * wrapped as AnyCodable and handed to a decoder, which converts snake_case keys to camelCase,
 * fills the record and lets detailText() derive its display text. A value that cannot be decoded
 * gives no record and one log line, so the tests that look at logging create a LogRecorder before
 * they decode. The decoders are reached either by type, through decodeEventContent, or by record
 * name, through the map that the fixture test walks.
 */
#include "support/JsonFixtures.h"
#include "LogRecorder.h"
#include "model/EventContentDetail.h"
#include "model/JsonDecode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

using namespace quellix;

namespace {

// Turns JSON text into the input type of the decoders. Bare values such as 42, true or null are
// passed as well as objects, because the failure table needs them.
AnyCodable value(const char *json)
{
    return AnyCodable::fromJson(test::parseJson(json));
}

// Maps the record names used in spellings.json to type-erased decoders. The fixture test requires
// as many cases as there are entries here, so a new record needs both an entry and a fixture case.
const QMap<QString, EventContentDetail::Decoder> &decoders()
{
    static const QMap<QString, EventContentDetail::Decoder> map = {
        {"CallEventContent", &eventContentDecoder<CallEventContent>},
        {"TranscriptTextContent", &eventContentDecoder<TranscriptTextContent>},
        {"EscalationCreatedContent", &eventContentDecoder<EscalationCreatedContent>},
        {"FollowUpContent", &eventContentDecoder<FollowUpContent>},
        {"IncidentUpdateContent", &eventContentDecoder<IncidentUpdateContent>},
        {"InvestigationHypothesisUpdateContent", &eventContentDecoder<InvestigationHypothesisUpdateContent>},
        {"InvestigationHeadsUpContent", &eventContentDecoder<InvestigationHeadsUpContent>},
        {"StatusPageUpdateContent", &eventContentDecoder<StatusPageUpdateContent>},
        {"IncidentRenameContent", &eventContentDecoder<IncidentRenameContent>},
        {"IncidentTypeChangedContent", &eventContentDecoder<IncidentTypeChangedContent>},
        {"CustomFieldUpdateContent", &eventContentDecoder<CustomFieldUpdateContent>},
    };
    return map;
}

} // namespace

// Pieces between underscores are joined with the first lowercased and the later ones capitalised,
// so UPDATE_TEXT gives "update" + "Text". A key of one word skips that step and keeps its case,
// which is what lets keys that are already camelCase through unchanged.
TEST(EventContentTest, SnakeCaseKeysConvertToCamelCase)
{
    const struct {
        const char *key;
        const char *converted;
    } cases[] = {
        {"update_text", "updateText"},
        {"updateText", "updateText"},          // one word: unchanged
        {"UpdateText", "UpdateText"},          // one word: unchanged, even capitalised
        {"UPDATE_TEXT", "updateText"},
        {"status_page_incident_update", "statusPageIncidentUpdate"},
        {"update__text", "updateText"},        // empty pieces dropped
        {"_update_text", "_updateText"},       // leading underscores kept
        {"update_text__", "updateText__"},     // trailing underscores kept
        {"__private__", "__private__"},
        {"___", "___"},
        {"", ""},
        {"summary_version_id", "summaryVersionId"},
        {"v2_changed", "v2Changed"},
        {"ünï_çödé", "ünïÇödé"},
    };
    // Both sides go through fromUtf8 because the last row holds non-ASCII letters. The key is
    // streamed so that a failure names its row.
    for (const auto &c : cases)
        EXPECT_EQ(convertFromSnakeCase(QString::fromUtf8(c.key)), QString::fromUtf8(c.converted)) << c.key;
}

// Every record decodes from each spelling its keys may arrive in, and gives its detail text.
TEST(EventContentTest, EachRecordDecodesFromEveryAllowedSpelling)
{
    // The directory macro is joined to the file name by literal concatenation, so it has to expand
    // to a string literal.
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/event-content/spellings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Malformed JSON yields a null document and hence an empty array, which the size check below
    // turns into a failure instead of a loop that runs zero times.
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(cases.size(), decoders().size());

    // One recorder spans all records and spellings, so the check after the loops covers every
    // decode made here.
    test::LogRecorder log;
    for (const QJsonValue &entry : cases) {
        const QJsonObject c = entry.toObject();
        const QString record = c.value("record").toString();
        ASSERT_TRUE(decoders().contains(record)) << record.toStdString();
        const QJsonValue expected = c.value("detailText");
        for (const QJsonValue &spelling : c.value("spellings").toArray()) {
            // The decoder is chosen at run time by name, so the result is used through the common
            // interface and just its detail text can be compared. Typed fields are covered by the
            // next test.
            const auto decoded = decoders().value(record)(AnyCodable::fromJson(spelling));
            ASSERT_TRUE(decoded) << record.toStdString() << " " << QJsonDocument(spelling.toObject()).toJson().constData();
            const auto detail = decoded->detailText();
            // An explicit JSON null in the fixture means that no detail text is expected. A
            // missing key is undefined rather than null, and would be compared as an empty string
            // instead.
            if (expected.isNull())
                EXPECT_FALSE(detail) << record.toStdString();
            else
                EXPECT_EQ(detail, expected.toString()) << record.toStdString();
        }
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

// Reads members of the concrete records, which the type-erased fixture test cannot reach.
TEST(EventContentTest, TypedFieldsAreReadFromEitherSpelling)
{
    // Conversion also applies below the top level: external_provider sits inside incident_call and
    // still lands in externalProvider.
    const auto call = decodeEventContent<CallEventContent>(value(R"({"incident_call":{"external_provider":"zoom"}})"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->incidentCall.externalProvider, "zoom");

    const auto hypothesis = decodeEventContent<InvestigationHypothesisUpdateContent>(
        value(R"({"summaryVersionId":"v1","delta":"d","header":"H","body":"- a\n-  b\n-c"})"));
    ASSERT_TRUE(hypothesis);
    EXPECT_EQ(hypothesis->summaryVersionId, "v1");
    EXPECT_EQ(hypothesis->header, "H");
    // A hyphen followed by spaces becomes a bullet and one space, so "-  b" with two spaces gives
    // "• b". A hyphen directly before text, as in "-c", is left alone.
    EXPECT_EQ(hypothesis->bodyWithBullets(), QString::fromUtf8("• a\n• b\n-c"));
}

TEST(EventContentTest, OptionalReferencesGiveTheirDetailAndTarget)
{
    // The detail is the path's name alone. The target is the path's name if there is a path,
    // otherwise the user names joined by ", ", and nothing when the list is empty or absent. A
    // path with an empty name still counts as a path, so the last row expects "" and not "Ana".
    const struct {
        const char *name;
        const char *json;
        std::optional<QString> detail;
        std::optional<QString> target;
    } escalations[] = {
        {"path and user", R"({"escalation_path":{"name":"Primary"},"escalated_to_users":[{"name":"Ana"}]})", "Primary", "Primary"},
        {"users only", R"({"escalated_to_users":[{"name":"Ana"},{"name":"Ben"}]})", std::nullopt, "Ana, Ben"},
        {"empty users", R"({"escalated_to_users":[]})", std::nullopt, std::nullopt},
        {"nothing", R"({})", std::nullopt, std::nullopt},
        {"path named empty", R"({"escalation_path":{"name":""},"escalated_to_users":[{"name":"Ana"}]})", "", ""},
    };
    for (const auto &c : escalations) {
        const auto e = decodeEventContent<EscalationCreatedContent>(value(c.json));
        ASSERT_TRUE(e) << c.name;
        // Comparing optionals keeps an absent text apart from an empty one, which the "path named
        // empty" row depends on.
        EXPECT_EQ(e->detailText(), c.detail) << c.name;
        EXPECT_EQ(e->targetName(), c.target) << c.name;
    }

    // The new type is what produces a text: alone it gives "Outage", with an old type "Default →
    // Outage". Without it there is none, and a null "to" counts the same as a missing one.
    const struct {
        const char *json;
        std::optional<QString> detail;
    } typeChanges[] = {
        {R"({"to":{"name":"Outage"}})", "Outage"},
        {R"({"from":{"name":"Default"},"to":{"name":"Outage"}})", QString::fromUtf8("Default → Outage")},
        {R"({"from":{"name":"Default"}})", std::nullopt},
        {R"({"from":{"name":"Default"},"to":null})", std::nullopt},
    };
    for (const auto &c : typeChanges) {
        const auto t = decodeEventContent<IncidentTypeChangedContent>(value(c.json));
        ASSERT_TRUE(t) << c.json;
        EXPECT_EQ(t->detailText(), c.detail) << c.json;
    }

    // The required key is present but its object is empty, so the record decodes and merely has no
    // detail text. Leaving the key out altogether is a failure, as the table in the next test
    // shows.
    const auto emptyUpdate = decodeEventContent<StatusPageUpdateContent>(value(R"({"status_page_incident_update":{}})"));
    ASSERT_TRUE(emptyUpdate);
    EXPECT_FALSE(emptyUpdate->detailText());
}

// A value that does not decode is logged under "event-content" at error level, never captured,
// and yields no record.
TEST(EventContentTest, FailuresAreLoggedAndGiveNoRecord)
{
    // Two messages are told apart. Objects and lists reach the decoding step and fail there, while
    // a bare string, number, boolean or null is refused earlier with the "serialize" message. In
    // the underscore row, "_update_text" converts to "_updateText", which does not match
    // updateText.
    const struct {
        const char *name;
        EventContentDetail::Decoder decoder;
        const char *json;
        const char *logPrefix;
    } cases[] = {
        {"rename without new name", &eventContentDecoder<IncidentRenameContent>, R"({"from":"Old"})",
         "Failed to decode IncidentRenameContent: "},
        {"status page without update", &eventContentDecoder<StatusPageUpdateContent>, R"({"other":1})",
         "Failed to decode StatusPageUpdateContent: "},
        {"list instead of object", &eventContentDecoder<IncidentUpdateContent>, R"([{"update_text":{"markdown":"x"}}])",
         "Failed to decode IncidentUpdateContent: "},
        {"null required value", &eventContentDecoder<FollowUpContent>, R"({"follow_up_snapshot":null})",
         "Failed to decode FollowUpContent: "},
        {"wrong kind", &eventContentDecoder<CustomFieldUpdateContent>, R"({"custom_field":{"name":7}})",
         "Failed to decode CustomFieldUpdateContent: "},
        {"wrong kind in optional", &eventContentDecoder<EscalationCreatedContent>, R"({"escalated_to_users":{"name":"Ana"}})",
         "Failed to decode EscalationCreatedContent: "},
        {"wrong list element", &eventContentDecoder<EscalationCreatedContent>, R"({"escalated_to_users":[{"name":"Ana"},{}]})",
         "Failed to decode EscalationCreatedContent: "},
        {"leading underscore is another key", &eventContentDecoder<IncidentUpdateContent>, R"({"_update_text":{"markdown":"x"}})",
         "Failed to decode IncidentUpdateContent: "},
        {"string", &eventContentDecoder<IncidentUpdateContent>, R"("Rolled back")",
         "Failed to serialize event content for IncidentUpdateContent: "},
        {"number", &eventContentDecoder<CallEventContent>, "42", "Failed to serialize event content for CallEventContent: "},
        {"boolean", &eventContentDecoder<InvestigationHeadsUpContent>, "true",
         "Failed to serialize event content for InvestigationHeadsUpContent: "},
        {"null", &eventContentDecoder<TranscriptTextContent>, "null",
         "Failed to serialize event content for TranscriptTextContent: "},
    };
    for (const auto &c : cases) {
        // A fresh recorder for each row makes the count of one line below apply to that row alone.
        test::LogRecorder log;
        EXPECT_EQ(c.decoder(value(c.json)), nullptr) << c.name;
        // Stops the test if nothing was logged, since first() must not be called on an empty list.
        ASSERT_EQ(log.lines().size(), 1) << c.name;
        const test::LoggedLine &line = log.lines().first();
        EXPECT_TRUE(line.message.startsWith(QString::fromUtf8(c.logPrefix))) << c.name << ": " << line.message.toStdString();
        // startsWith alone would accept a message that ends after the prefix. The prefixes are
        // ASCII, so their byte length equals their QString length.
        EXPECT_GT(line.message.size(), qsizetype(qstrlen(c.logPrefix))) << c.name << ": the failure is described";
        EXPECT_EQ(line.category, "event-content");
        EXPECT_EQ(line.level, BreadcrumbLevel::error);
        EXPECT_EQ(log.captures(), 0) << c.name;
    }
}

TEST(EventContentTest, DecodeFailureNamesTheKeyPath)
{
    test::LogRecorder log;
    // The second user has a number for a name. The logged path uses the converted key and a
    // zero-based index, so that element is [1].
    EXPECT_FALSE(decodeEventContent<EscalationCreatedContent>(value(R"({"escalated_to_users":[{"name":"Ana"},{"name":3}]})")));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().message.contains("escalatedToUsers[1].name")) << log.lines().first().message.toStdString();
}

// Runs in any locale, but shows most under a Turkish one, where upper-casing "i" need not give
// "I".
TEST(EventContentTest, KeyConversionIgnoresTheProcessLocale)
{
    // Under the Turkish run (QUELLIX_EXPECTED_CTYPE set) the locale must really be in force,
    // with its C library case mapping that differs from ASCII, or that run proves nothing.
    const QByteArray expected = qgetenv("QUELLIX_EXPECTED_CTYPE");
    if (!expected.isEmpty()) {
        // Passing nullptr asks for the current locale without changing it.
        EXPECT_EQ(QByteArray(std::setlocale(LC_CTYPE, nullptr)), expected);
        const int upperI = std::toupper('i');
        EXPECT_NE(upperI, int('I'));
    }
    // The "id" piece is the sensitive one: it must become "Id". Locale-dependent casing could give
    // another capital, and the key would then not match summaryVersionId.
    const auto hypothesis = decodeEventContent<InvestigationHypothesisUpdateContent>(
        value(R"({"summary_version_id":"v1","delta":"d","header":"H","body":"b"})"));
    ASSERT_TRUE(hypothesis);
    EXPECT_EQ(hypothesis->summaryVersionId, "v1");
}
