// Applying a poll result that equals what the store already holds (500 incidents in 5 status
// sections, a pinned incident with 200 events), against decoding that same result from the
// tool's output. Applying compares field by field and must publish nothing: the change
// signals emitted while applying are counted and printed.

#include "core/IncidentRepository.h"
#include "model/AppStateResponse.h"
#include "model/JsonDecode.h"
#include "model/ListIncidentsByStatusResponse.h"
#include "state/IncidentState.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace quellix {
// The store's private apply steps, as a list fetch runs them once its answer is in.
struct IncidentStateTestAccess {
    static void applyListAnswer(IncidentState &store, const IncidentsByStatusPage &page)
    {
        store.setAvailableStatuses(page.availableStatuses.value_or(QList<IncidentStatus>{}));
        store.applyBundle(page);
    }
};
} // namespace quellix

namespace {

constexpr int kStatuses = 5;
constexpr int kPerStatus = 100;
constexpr int kEvents = 200;

const char *const kCategories[kStatuses] = {"triage", "active", "active", "paused", "post-incident"};

QJsonObject user(int i)
{
    return QJsonObject{{"id", u"01HUSER%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"name", u"Responder %1"_s.arg(i)},
                       {"email", u"responder%1@example.com"_s.arg(i)}};
}

QJsonObject status(int s)
{
    return QJsonObject{{"id", u"st-%1"_s.arg(s)}, {"name", u"Status %1"_s.arg(s)},
                       {"category", kCategories[s]}, {"rank", s}};
}

QJsonObject incident(int s, int i)
{
    const QString id = u"01HINC%1%2"_s.arg(s).arg(i, 4, 10, QLatin1Char('0'));
    return QJsonObject{
        {"id", id},
        {"external_id", s * 1000 + i},
        {"name", u"Checkout 5xx on eu-west-%1 after deploy %2"_s.arg(s).arg(i)},
        {"reference", u"INC-%1"_s.arg(s * 1000 + i)},
        {"visibility", "public"},
        {"status_category", kCategories[s]},
        {"incident_status", status(s)},
        {"severity", QJsonObject{{"id", "sev-2"}, {"name", "Major"}, {"rank", 2}}},
        {"slack_channel_url", u"https://slack.example.com/archives/C%1"_s.arg(i)},
        {"permalink", u"https://app.example.com/incidents/%1"_s.arg(s * 1000 + i)},
        {"meta_summary", u"Error rate at 4%% on shard %1; rollback in progress"_s.arg(i)},
    };
}

QJsonObject event(int i)
{
    const QString type = i % 3 == 0 ? u"slack_message"_s : i % 3 == 1 ? u"incident_rename"_s : u"role_update"_s;
    QJsonObject payload;
    if (i % 3 == 0)
        payload = {{"message", u"Looking at the logs for shard %1 now"_s.arg(i)}, {"message_user", user(i)}};
    else if (i % 3 == 1)
        payload = {{"actor", QJsonObject{{"user", user(i)}}}, {"from", u"Checkout errors %1"_s.arg(i)},
                   {"to", u"Checkout 5xx (%1)"_s.arg(i)}};
    else
        payload = {{"to_user", user(i)}, {"role", QJsonObject{{"name", "Incident lead"}}}};
    return QJsonObject{{"id", u"01HEVENT%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                       {"type", type},
                       {"occurred_at", u"2024-05-01T10:%1:00.123Z"_s.arg(i % 60, 2, 10, QLatin1Char('0'))},
                       {"default_title", "Event"},
                       {"content", QJsonObject{{type, payload}}},
                       {"associated_users", QJsonObject{{"actor", user(i)}}}};
}

QByteArray listBytes()
{
    QJsonArray statuses;
    QJsonObject results;
    for (int s = 0; s < kStatuses; ++s) {
        statuses.append(status(s));
        QJsonArray incidents;
        for (int i = 0; i < kPerStatus; ++i)
            incidents.append(incident(s, i));
        results.insert(u"st-%1"_s.arg(s),
                       QJsonObject{{"incidents", incidents},
                                   {"pagination_meta", QJsonObject{{"total_record_count", 250}, {"after", "cursor"}}}});
    }
    return QJsonDocument(QJsonObject{{"available_statuses", statuses}, {"results", results}}).toJson(QJsonDocument::Compact);
}

QByteArray appStateBytes()
{
    QJsonArray events;
    for (int i = 0; i < kEvents; ++i)
        events.append(event(i));
    return QJsonDocument(QJsonObject{{"escalations", QJsonArray{}},
                                     {"has_content", true},
                                     {"incident", incident(1, 7)},
                                     {"events", events},
                                     {"user", QJsonObject{{"user_state", "on_call"}}}})
        .toJson(QJsonDocument::Compact);
}

struct PollResult {
    IncidentsByStatusPage list;
    AppStateResponse appState;
};

// What the repository and the app-state decoding make of the tool's two outputs.
PollResult decode(const QByteArray &list, const QByteArray &appState)
{
    const auto response = json::decodeDocument<ListIncidentsByStatusResponse>(list);
    PollResult result;
    result.list.availableStatuses = response.availableStatuses;
    for (auto it = response.results.begin(); it != response.results.end(); ++it) {
        result.list.pages.insert(it.key(), IncidentsPage{it->incidents, std::nullopt,
                                                         PaginationMeta::totalCount(it->paginationMeta),
                                                         PaginationMeta::nextCursor(it->paginationMeta)});
    }
    result.appState = json::decodeDocument<AppStateResponse>(appState);
    return result;
}

void applyPoll(IncidentState &store, const PollResult &result)
{
    IncidentStateTestAccess::applyListAnswer(store, result.list);
    store.setPinnedIncident(result.appState.incident, result.appState.events, false);
    store.updatePinnedIncidentEvents(result.appState.events);
    store.updateSeatType(result.appState.user ? std::optional(result.appState.user->userState) : std::nullopt);
}

const QByteArray &listOutput()
{
    static const QByteArray b = listBytes();
    return b;
}
const QByteArray &appStateOutput()
{
    static const QByteArray b = appStateBytes();
    return b;
}

long long g_signals = 0;

void BM_Decode(benchmark::State &state)
{
    for (auto _ : state) {
        const PollResult result = decode(listOutput(), appStateOutput());
        qsizetype held = result.list.pages.size() + result.appState.events.size();
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);

void BM_ApplyEqual(benchmark::State &state)
{
    // The store holds one decoding; the poll brings another, equal one (no shared data).
    IncidentState store;
    applyPoll(store, decode(listOutput(), appStateOutput()));
    const PollResult poll = decode(listOutput(), appStateOutput());
    long long emitted = 0;
    const QList<void (IncidentState::*)()> published{
        &IncidentState::pinnedIncidentChanged,     &IncidentState::pinnedIncidentEventsChanged,
        &IncidentState::statusStatesChanged,       &IncidentState::availableStatusesChanged,
        &IncidentState::collapsedStatusIdsChanged, &IncidentState::isLoadingIncidentsChanged,
        &IncidentState::hasIncidentsErrorChanged,  &IncidentState::searchQueryChanged,
        &IncidentState::selectedFilterChanged,     &IncidentState::availableTeamsChanged,
        &IncidentState::isLoadingTeamsChanged,     &IncidentState::leadRoleIDChanged,
        &IncidentState::isFilterDropdownOpenChanged, &IncidentState::isMenuBarFilterDropdownOpenChanged,
        &IncidentState::featureAccessChanged,      &IncidentState::currentUserIdChanged,
        &IncidentState::isLoadingIdentityChanged,  &IncidentState::identityErrorChanged,
        &IncidentState::hasOnCallSeatChanged,
    };
    for (const auto signal : published)
        QObject::connect(&store, signal, &store, [&emitted] { ++emitted; });

    for (auto _ : state)
        applyPoll(store, poll);

    if (store.incidents().size() != kStatuses * kPerStatus || !store.pinnedIncidentEvents()
        || store.pinnedIncidentEvents()->size() != kEvents)
        state.SkipWithError("the store does not hold the poll result");
    g_signals += emitted;
}
BENCHMARK(BM_ApplyEqual)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("poll result: %lld + %lld bytes, %d incidents in %d statuses, a pinned incident with %d events\n",
                static_cast<long long>(listOutput().size()), static_cast<long long>(appStateOutput().size()),
                kStatuses * kPerStatus, kStatuses, kEvents);
    const int rc = quellix::bench::runWithRatio(argc, argv, "BM_Decode", "BM_ApplyEqual", "apply equal / decode", 0.25);
    std::printf("change signals emitted while applying: %lld\n", g_signals);
    return rc;
}
