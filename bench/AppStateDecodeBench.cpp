// Decoding an app-state response with 200 timeline events and reading every event's derived
// title, detail text and notification decision once, as the app's path does it (the UTF-8 check
// of the captured bytes, the parse, the records), against the project's own parse of the same
// bytes (the floor: no decoder can do less) and against Qt's parse. Two documents: a compact
// one, and one shaped like the tool's output (indented, keys in the records' order, non-ASCII
// text, escapes and the HTML-safe escapes the tool writes). All run as interleaved
// repetitions in the same process; the ratios of their median times are printed at the end.

#include "model/AppStateResponse.h"
#include "model/JsonDecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

// A missing or unreadable file ends the run through qFatal. Content that does not parse, or whose
// root is an array, is not reported: object() then gives an empty object, which goes into the
// document as "{}".
QJsonValue fixture(const char *relative)
{
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/") + QString::fromUtf8(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", relative);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Everything here follows from the number, so equal numbers give the same person wherever they
// appear. The id is padded to six digits: 7 gives "01HUSER000007".
QJsonObject user(int i)
{
    return QJsonObject{{"id", u"01HUSER%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"name", u"Responder %1"_s.arg(i)},
                       {"email", u"responder%1@example.com"_s.arg(i)},
                       {"avatar_url", u"https://avatars.example.com/u/%1.png"_s.arg(i)}};
}

// Builds the user twice so that "user_id" always equals the nested user's "id".
QJsonObject actor(int i)
{
    return QJsonObject{{"user", user(i)}, {"user_id", user(i).value("id")}};
}

// Text as people write it, for the tool-shaped document: non-ASCII, quotes, markup characters.
bool g_rich = false;
// Reads the flag at the moment of the call, so it has to be set before the events are built. Only
// markdown() and the slack_message text pass through here; names, headers and titles built by
// event() stay plain.
QString rich(const QString &text)
{
    return g_rich ? text + u" \u2014 na\u00efve caf\u00e9 \u201cquoted\u201d \"x\" <b>&amp;</b> \U0001F600\n\tend"_s : text;
}

// The text goes in twice, once as markdown and once as the single text leaf of a node tree, so a
// longer text adds its length to the document two times.
QJsonObject markdown(const QString &rawText)
{
    const QString text = rich(rawText);
    return QJsonObject{{"markdown", text},
                       {"text_node", QJsonObject{{"type", "doc"},
                                                 {"content", QJsonArray{QJsonObject{{"type", "paragraph"},
                                                                                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}}}}};
}

// One event of a realistic mix of types, each with the payload the service sends.
QJsonObject event(int i)
{
    // The last digit of the number picks the type. Over 200 events that gives 40 of
    // incident_update, which has two cases, and 20 for each other case.
    QString type;
    QJsonObject payload;
    switch (i % 10) {
    case 0:
    case 1:
        type = u"incident_update"_s;
        // Both "%1" markers of the text take the same number, as arg() replaces every occurrence
        // of the lowest marker. The category is "closed" for 0, 20, 40 and so on, which is 10 of
        // the 40 updates; the other 30 are "active".
        payload = {{"updater", actor(i)},
                   {"update_text", markdown(u"- Rolled back **deploy %1**\n- Error rate back to `0.1%%`; watching [dashboard](https://dash.example.com/%1)"_s.arg(i))},
                   {"new_incident_status", QJsonObject{{"id", "st-fix"}, {"name", "Fixing"}, {"category", i % 20 == 0 ? "closed" : "active"}}},
                   {"message_url", u"https://slack.example.com/archives/C1/p%1"_s.arg(i)}};
        break;
    case 2:
        type = u"slack_message"_s;
        payload = {{"message", rich(u"Looking at the logs for shard %1 now"_s.arg(i))}, {"message_user", user(i)}};
        break;
    case 3:
        type = u"incident_call_started"_s;
        payload = {{"incident_call", QJsonObject{{"external_provider", "zoom"}, {"call_url", "https://zoom.example.com/j/1"}}}};
        break;
    case 4:
        type = u"escalation_created"_s;
        payload = {{"creator", actor(i)},
                   {"escalation_path", QJsonObject{{"id", "ep1"}, {"name", "Payments primary"}}},
                   {"escalated_to_users", QJsonArray{user(i + 1), user(i + 2)}}};
        break;
    case 5:
        type = u"status_page_incident_updated"_s;
        payload = {{"updater", actor(i)},
                   {"status_page_incident_update", QJsonObject{{"message", markdown(u"We are monitoring the fix (%1)"_s.arg(i))}}},
                   {"status_page_incident", QJsonObject{{"public_url", "https://status.example.com/incidents/1"}}}};
        break;
    case 6:
        type = u"investigation_hypothesis_update"_s;
        // Only numbers ending in 6 get here, so i % 4 is 2 for 6, 0 for 16, 2 for 26: the headers
        // name just db-2 and db-0, while the version id differs in each event.
        payload = {{"summary_version_id", u"v%1"_s.arg(i)},
                   {"delta", "+connection pool"},
                   {"header", u"Connection pool exhaustion on db-%1"_s.arg(i % 4)},
                   {"body", "- Pool saturated at 14:02\n- Retries amplified load\n  - fix: raise pool size"}};
        break;
    case 7:
        type = u"role_update"_s;
        payload = {{"to_user", user(i)}, {"role", QJsonObject{{"name", "Incident lead"}}}};
        break;
    case 8:
        type = u"custom_field_value_update"_s;
        payload = {{"actor", actor(i)}, {"custom_field", QJsonObject{{"name", "Affected region"}}}, {"values", QJsonArray{"eu-west-1"}}};
        break;
    default:
        // Numbers ending in 9 alternate: 9, 29, 49 get brand_new_event_type and 19, 39, 59 get
        // incident_rename. Both carry the same payload, so they differ only in the type and in the
        // key it is stored under.
        type = i % 20 == 9 ? u"brand_new_event_type"_s : u"incident_rename"_s;
        payload = {{"actor", actor(i)}, {"from", u"Checkout errors %1"_s.arg(i)}, {"to", u"Checkout 5xx on eu-west-1 (%1)"_s.arg(i)}};
        break;
    }
    // The payload sits in "content" under a key equal to the type, so the two must change
    // together. Ids are unique, but the minute is i % 60: event 75 is stamped 10:15 like event 15,
    // so times repeat and the array is not in time order. The assignee is user i + 3, which
    // reaches 202 for the last event.
    return QJsonObject{{"id", u"01HEVENT%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"type", type},
                       {"occurred_at", u"2024-05-01T10:%1:00.123Z"_s.arg(i % 60, 2, 10, QLatin1Char('0'))},
                       {"default_title", "Event"},
                       {"content", QJsonObject{{type, payload}}},
                       {"associated_users", QJsonObject{{"updater", user(i)}, {"assignee", user(i + 3)}}}};
}

// Builds the whole document anew on each call, with plain or rich text depending on g_rich at that
// time; bytes() and toolBytes() keep the results.
QByteArray appStateBytes()
{
    QJsonArray events;
    // BM_DecodeAndDerive checks for this same count, and main() prints it, so all three places
    // change together.
    for (int i = 0; i < 200; ++i)
        events.append(event(i));
    const QJsonValue escalation = fixture("escalations/escalation-full.json");
    const QJsonObject root{
        {"escalations", QJsonArray{escalation, escalation}},
        {"has_content", true},
        {"incident", fixture("incidents/incident-full.json")},
        {"events", events},
        {"events_last_seen_at", "2024-05-01T09:59:00Z"},
        {"current_user_in_active_call_session", false},
        {"user", QJsonObject{{"user_state", "on_call"}}},
        {"notices", QJsonArray{QJsonObject{{"key", "cli_outdated"}, {"type", "warning"}, {"short_name", "Update"}, {"description", "A newer tool is available"}}}},
    };
    // QJsonObject keeps its keys sorted, so the compact document has them in alphabetical order
    // whatever order they are listed in above.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The order in which the tool writes keys: the records' own order; keys not named here follow
// in alphabetical order.
int keyRank(const QString &key)
{
    // One flat list serves objects at every depth, so a key such as "id" or "name" has the same
    // rank wherever it occurs.
    static const QStringList order = {
        "escalations", "has_content", "incident", "events", "events_last_seen_at", "current_user_in_active_call_session",
        "user", "notices", "id", "type", "occurred_at", "default_title", "content", "associated_users", "name", "email",
        "avatar_url", "user_id", "key", "short_name", "description", "markdown", "text_node", "text", "updater",
        "update_text", "new_incident_status", "category", "message_url", "message", "message_user"};
    const qsizetype at = order.indexOf(key);
    // All unlisted keys share one rank past the end of the list, which leaves their relative order
    // to the caller's sort.
    return at < 0 ? int(order.size()) : int(at);
}

// JSON as the tool writes it: two-space indentation, keys in the records' order, UTF-8 as is,
// and '<', '>' and '&' escaped as \u003c, \u003e and \u0026.
void writeToolJson(const QJsonValue &value, QByteArray &out, int depth)
{
    // Members are indented one level deeper than the bracket that closes them: at depth 1, members
    // get four spaces and the closing bracket two. The opening bracket is written where the caller
    // stopped, after a key or after the indent.
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // The sort must be stable: object.keys() comes in alphabetical order, and keys of equal
        // rank keep that order only if ties are left alone.
        std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return keyRank(a) < keyRank(b); });
        if (keys.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += indent;
            // The key goes through the string case below, so it is quoted and escaped by the same
            // rules as a value.
            writeToolJson(QJsonValue(keys[i]), out, depth + 1);
            out += ": ";
            writeToolJson(object.value(keys[i]), out, depth + 1);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closing + "}";
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            writeToolJson(array[i], out, depth + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closing + "]";
        return;
    }
    case QJsonValue::String: {
        out += '"';
        // Working byte by byte is enough for UTF-8: every byte of a multi-byte character is 0x80
        // or above, so none can match the ASCII cases, and such characters are copied unchanged.
        for (const char c : value.toString().toUtf8()) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default: out += c;
            }
        }
        out += '"';
        return;
    }
    default: {
        // QJsonDocument takes only an object or an array at its root, so a number, boolean or null
        // is wrapped in an array and the brackets are cut off again: "[true]" is 6 bytes, and
        // mid(1, 4) leaves "true".
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += wrapped.mid(1, wrapped.size() - 2);
        return;
    }
    }
}

// Built on the first call and kept, so every benchmark reads the same bytes and later calls cost
// no more than returning a reference.
const QByteArray &bytes()
{
    static const QByteArray b = appStateBytes();
    return b;
}

const QByteArray &toolBytes()
{
    static const QByteArray b = [] {
        // The flag is on only while the events are built, and is cleared again so that a later
        // first call of bytes() still gets plain text. The compact result is parsed back into a
        // tree because writeToolJson() works on values, not on bytes.
        g_rich = true;
        const QJsonDocument document = QJsonDocument::fromJson(appStateBytes());
        g_rich = false;
        QByteArray out;
        writeToolJson(document.object(), out, 0);
        return out + "\n";
    }();
    return b;
}

// The benchmark's argument chooses the document: 0 is the compact one, anything else the
// tool-shaped one.
const QByteArray &document(const benchmark::State &state)
{
    return state.range(0) ? toolBytes() : bytes();
}

// The parsed document is created and destroyed within each iteration, so the time includes freeing
// it. The own parse and the decode are timed in the same way, which keeps the ratios comparable.
void BM_QtParse(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonParseError error{};
        QJsonDocument doc = QJsonDocument::fromJson(document(state), &error);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * document(state).size());
}
// Without an ArgName this is registered as "BM_QtParse/0", unlike the "tool:0" form of the others;
// the ratio list in main() uses these exact names.
BENCHMARK(BM_QtParse)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_OwnParse(benchmark::State &state)
{
    for (auto _ : state) {
        const json::Document doc(document(state));
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * document(state).size());
}
BENCHMARK(BM_OwnParse)->Arg(0)->Arg(1)->ArgName("tool")->Unit(benchmark::kMicrosecond);

void BM_DecodeAndDerive(benchmark::State &state)
{
    // Summing the decisions and handing the sum to DoNotOptimize gives the calls a used result, so
    // the compiler cannot drop them.
    int notify = 0;
    const QByteArray &input = document(state);
    // Checked once before the timed loop: a decode that lost events would have less to derive and
    // would look faster than it is.
    if (json::decodeDocument<AppStateResponse>(input).events.size() != 200)
        state.SkipWithError("the document does not decode to 200 events");
    for (auto _ : state) {
        // What the bridge pays before decoding: the UTF-8 check of the captured bytes.
        if (!QUtf8StringView(input).isValidUtf8())
            state.SkipWithError("not UTF-8");
        const AppStateResponse response = json::decodeDocument<AppStateResponse>(input);
        // Title, detail and decision are derived anew in every iteration, because the response is
        // decoded again each time and nothing computed for an earlier one carries over.
        for (const Event &e : response.events) {
            QString title = e.personalizedTitle();
            std::optional<QString> detail = e.detailText();
            notify += e.shouldShowNotification() ? 1 : 0;
            benchmark::DoNotOptimize(title);
            benchmark::DoNotOptimize(detail);
        }
    }
    benchmark::DoNotOptimize(notify);
    state.SetBytesProcessed(int64_t(state.iterations()) * input.size());
}
BENCHMARK(BM_DecodeAndDerive)->Arg(0)->Arg(1)->ArgName("tool")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Asking for the sizes also builds both cached documents here, before any benchmark starts.
    // Otherwise the first timed iteration to use one would pay for reading the fixtures and
    // building it.
    std::printf("app-state document: %lld bytes compact, %lld bytes shaped like the tool's output, 200 events\n",
                static_cast<long long>(bytes().size()), static_cast<long long>(toolBytes().size()));
    // Each entry names the floor first and the measured benchmark second, and both must match a
    // registered name including its argument. The Qt comparison exists for the compact document
    // only, since BM_QtParse is registered with 0 alone.
    return quellix::bench::runWithRatios(argc, argv, {
        {"BM_OwnParse/tool:0", "BM_DecodeAndDerive/tool:0", "compact: decode + derived values / own parse", 9.9},
        {"BM_OwnParse/tool:1", "BM_DecodeAndDerive/tool:1", "tool-shaped: decode + derived values / own parse", 7.5},
        {"BM_QtParse/0", "BM_DecodeAndDerive/tool:0", "compact: decode + derived values / Qt parse", 3.0},
    });
}
