// Decoding an app-state response with 200 timeline events and reading every event's derived
// title, detail text and notification decision once, against Qt's own parse of the same bytes
// (the yardstick: no decoder can do less than parse the text). Both run in the same process; the
// ratios of their median times are printed at the end.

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

QJsonValue fixture(const char *relative)
{
    QFile file(QStringLiteral(QUELLIX_FIXTURES_DIR "/") + QString::fromUtf8(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", relative);
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject user(int i)
{
    return QJsonObject{{"id", u"01HUSER%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"name", u"Responder %1"_s.arg(i)},
                       {"email", u"responder%1@example.com"_s.arg(i)},
                       {"avatar_url", u"https://avatars.example.com/u/%1.png"_s.arg(i)}};
}

QJsonObject actor(int i)
{
    return QJsonObject{{"user", user(i)}, {"user_id", user(i).value("id")}};
}

QJsonObject markdown(const QString &text)
{
    return QJsonObject{{"markdown", text},
                       {"text_node", QJsonObject{{"type", "doc"},
                                                 {"content", QJsonArray{QJsonObject{{"type", "paragraph"},
                                                                                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}}}}}};
}

// One event of a realistic mix of types, each with the payload the service sends.
QJsonObject event(int i)
{
    QString type;
    QJsonObject payload;
    switch (i % 10) {
    case 0:
    case 1:
        type = u"incident_update"_s;
        payload = {{"updater", actor(i)},
                   {"update_text", markdown(u"- Rolled back **deploy %1**\n- Error rate back to `0.1%%`; watching [dashboard](https://dash.example.com/%1)"_s.arg(i))},
                   {"new_incident_status", QJsonObject{{"id", "st-fix"}, {"name", "Fixing"}, {"category", i % 20 == 0 ? "closed" : "active"}}},
                   {"message_url", u"https://slack.example.com/archives/C1/p%1"_s.arg(i)}};
        break;
    case 2:
        type = u"slack_message"_s;
        payload = {{"message", u"Looking at the logs for shard %1 now"_s.arg(i)}, {"message_user", user(i)}};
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
        type = i % 20 == 9 ? u"brand_new_event_type"_s : u"incident_rename"_s;
        payload = {{"actor", actor(i)}, {"from", u"Checkout errors %1"_s.arg(i)}, {"to", u"Checkout 5xx on eu-west-1 (%1)"_s.arg(i)}};
        break;
    }
    return QJsonObject{{"id", u"01HEVENT%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"type", type},
                       {"occurred_at", u"2024-05-01T10:%1:00.123Z"_s.arg(i % 60, 2, 10, QLatin1Char('0'))},
                       {"default_title", "Event"},
                       {"content", QJsonObject{{type, payload}}},
                       {"associated_users", QJsonObject{{"updater", user(i)}, {"assignee", user(i + 3)}}}};
}

QByteArray appStateBytes()
{
    QJsonArray events;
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
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

const QByteArray &bytes()
{
    static const QByteArray b = appStateBytes();
    return b;
}

void BM_QtParse(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonParseError error{};
        QJsonDocument doc = QJsonDocument::fromJson(bytes(), &error);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes().size());
}
BENCHMARK(BM_QtParse)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndDerive(benchmark::State &state)
{
    int notify = 0;
    for (auto _ : state) {
        const AppStateResponse response = json::decodeDocument<AppStateResponse>(bytes());
        for (const Event &e : response.events) {
            QString title = e.personalizedTitle();
            std::optional<QString> detail = e.detailText();
            notify += e.shouldShowNotification() ? 1 : 0;
            benchmark::DoNotOptimize(title);
            benchmark::DoNotOptimize(detail);
        }
    }
    benchmark::DoNotOptimize(notify);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes().size());
}
BENCHMARK(BM_DecodeAndDerive)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("app-state document: %lld bytes, 200 events\n", static_cast<long long>(bytes().size()));
    return quellix::bench::runWithRatio(argc, argv, "BM_QtParse", "BM_DecodeAndDerive", "decode + derived values / Qt parse", 3.0);
}
