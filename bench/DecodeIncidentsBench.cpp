// Decoding a list of 1,000 incidents into records as the app's path does it (the UTF-8 check of
// the captured bytes, the parse, the records), against the project's own parse of the same
// bytes (the floor: any decoder has to parse them) and against Qt's parse. Prints the ratios
// of the medians of interleaved repetitions at the end.

#include "model/Incident.h"
#include "model/JsonDecode.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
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

// Nests doc > paragraph > three text runs, and pairs the tree with the same text flattened to one
// string, the number between double asterisks. For i = 9 that string starts "Customers in region 2
// see **501** errors when paying" (9 % 7 = 2, 500 + 9 % 4 = 501).
TextDocument makeSummary(int i)
{
    TextNode bold;
    bold.type = u"text"_s;
    bold.text = QString::number(500 + i % 4);
    // One mark without attributes and one with a map, so the decoder meets both forms. The link is
    // only in the tree; the flattened string leaves it out.
    bold.marks = QList<TextMark>{TextMark{u"bold"_s, std::nullopt},
                                 TextMark{u"link"_s, AnyCodableMap{{u"href"_s, AnyCodable::fromString(u"https://status.example.com/"_s + QString::number(i))}}}};
    TextNode before;
    before.type = u"text"_s;
    before.text = u"Customers in region "_s + QString::number(i % 7) + u" see "_s;
    TextNode after;
    after.type = u"text"_s;
    after.text = u" errors when paying; retries succeed after a few seconds."_s;
    TextNode paragraph;
    paragraph.type = u"paragraph"_s;
    paragraph.attrs = AnyCodableMap{{u"indent"_s, AnyCodable::fromInt(0)}, {u"align"_s, AnyCodable::null()}};
    paragraph.content = QList<TextNode>{before, bold, after};
    TextNode doc;
    doc.type = u"doc"_s;
    doc.content = QList<TextNode>{paragraph};
    // The text of a node is optional and is dereferenced here, so all three runs must have theirs
    // set above.
    return TextDocument{doc, *before.text + u"**"_s + *bold.text + u"**"_s + *after.text};
}

// An unassigned role keeps its role record and leaves the assignee unset. The last field of the
// role is cut to four characters: "reporter" gives "repo", "lead" stays whole.
IncidentRoleAssignment makeAssignment(int i, const QString &roleType, bool assigned)
{
    IncidentRoleAssignment a;
    a.role = IncidentRole{u"01HROLE"_s + roleType.toUpper(), roleType == u"lead"_s ? u"Incident Lead"_s : u"Communications"_s,
                          roleType, roleType.left(4)};
    // People repeat every 97 numbers, but the avatar follows the parity of i itself: 0 and 97 are
    // the same user, without an avatar the first time and with one the second.
    if (assigned) {
        a.assignee = IncidentUser{u"01HUSER"_s + QString::number(i % 97), u"Responder "_s + QString::number(i % 97),
                                  u"responder"_s + QString::number(i % 97) + u"@example.com"_s,
                                  i % 2 ? std::optional<QString>(u"https://avatars.example.com/"_s + QString::number(i % 97))
                                        : std::nullopt};
    }
    return a;
}

// Everything follows from i, so each program run decodes the same list. The different moduli vary
// which optional fields are set: incident 12 has a call URL (12 % 4 = 0) but no severity, type or
// meta summary, as 12 also divides by 6, 3 and 2.
Incident makeIncident(int i)
{
    static const char *const categories[] = {"triage", "active", "post-incident", "paused"};
    const QString category = QString::fromLatin1(categories[i % 4]);
    Incident incident;
    incident.id = u"01HINC%1"_s.arg(i, 19, 10, QLatin1Char('0'));
    // 2^53 + 1 + i, past the point where a double holds every integer: as a double, the value for
    // i = 0 would become 9007199254740992. It has to stay a 64-bit integer on its way through the
    // JSON.
    incident.externalId = 9007199254740993LL + i;
    incident.name = u"Checkout API returning 502s for cohort "_s + QString::number(i);
    incident.reference = u"INC-"_s + QString::number(4000 + i);
    incident.summary = makeSummary(i);
    incident.visibility = i % 5 ? u"public"_s : u"private"_s;
    incident.statusCategory = category;
    if (i % 6)
        incident.severity = Severity{u"01HSEV"_s + QString::number(i % 4), u"critical"_s,
                                     TextDocument{std::nullopt, u"Customer-facing outage"_s}, i % 4 + 1, i % 4 + 1};
    incident.incidentStatus = IncidentStatus{u"01HSTATUS"_s + category, u"Investigating"_s,
                                             TextDocument{std::nullopt, u"We are looking into it"_s}, category, i % 3};
    if (i % 3)
        incident.incidentType = IncidentType{u"01HTYPE"_s + QString::number(i % 3), u"Security"_s};
    incident.slackChannelURL = u"https://example.slack.com/archives/C0"_s + QString::number(i);
    if (i % 2)
        incident.metaSummary = u"Checkout 502s for EU customers"_s;
    incident.permalink = u"https://app.example.com/acme/incidents/"_s + QString::number(4000 + i);
    if (i % 4 == 0)
        incident.callURL = u"https://meet.example.com/abc-"_s + QString::number(i);
    // The offsets give the three roles different people: for i = 96 they are users 96, 0 and 1.
    incident.incidentRoleAssignments = QList<IncidentRoleAssignment>{
        makeAssignment(i, u"lead"_s, i % 5 != 0), makeAssignment(i + 1, u"reporter"_s, true),
        makeAssignment(i + 2, u"comms"_s, i % 2 == 0)};
    return incident;
}

// Built once, on the first call, and then shared by reference, so every benchmark reads identical
// bytes. main makes that first call, which keeps the building out of the timings.
const QByteArray &incidentList()
{
    static const QByteArray bytes = [] {
        QJsonArray list;
        for (int i = 0; i < 1000; ++i)
            list.append(makeIncident(i).toJson());
        return QJsonDocument(list).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_QtParse(benchmark::State &state)
{
    const QByteArray &bytes = incidentList();
    // The document dies at the end of each pass, so freeing it is part of the measured time, as it
    // is for the other two benchmarks.
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_QtParse)->Unit(benchmark::kMillisecond);

// Constructing the document is all the work here; no record is made from it. It is the floor of
// the first ratio.
void BM_OwnParse(benchmark::State &state)
{
    const QByteArray &bytes = incidentList();
    for (auto _ : state) {
        const json::Document doc(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_OwnParse)->Unit(benchmark::kMillisecond);

void BM_DecodeIncidents(benchmark::State &state)
{
    const QByteArray &bytes = incidentList();
    // Checked once before the loop, so it costs no measured time. A run marked as failed is left
    // out by the reporter; with no good run left the median is 0 and neither ratio is printed.
    if (json::decodeDocument<QList<Incident>>(bytes).size() != 1000)
        state.SkipWithError("generated list does not decode to 1,000 incidents");
    for (auto _ : state) {
        // Inside the loop on purpose: the scan of the whole buffer belongs to the cost of a
        // decode.
        if (!QUtf8StringView(bytes).isValidUtf8())   // what the bridge checks before decoding
            state.SkipWithError("not UTF-8");
        // Starts from the raw bytes, so the parse is included and the ratio to a bare parse covers
        // parse, check and records together.
        QList<Incident> incidents = json::decodeDocument<QList<Incident>>(bytes);
        benchmark::DoNotOptimize(incidents);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeIncidents)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("incident list: %lld bytes\n", static_cast<long long>(incidentList().size()));
    // The names must equal the registered functions, since the reporter looks its medians up by
    // them; one that matches nothing prints no line. With a parse of 4 ms and a decode of 30 ms
    // the first ratio reads 7.50. A target is only printed beside its ratio: missing it does not
    // change the exit code.
    return quellix::bench::runWithRatios(argc, argv, {
        {"BM_OwnParse", "BM_DecodeIncidents", "decode / own parse", 8.5},
        {"BM_QtParse", "BM_DecodeIncidents", "decode / Qt parse", 2.0},
    });
}
