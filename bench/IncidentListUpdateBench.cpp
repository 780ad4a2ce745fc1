// A store update that changes one incident shown in a list of 500 against a store update that
// the list reads but does not draw, in the same run. Both recompute the list's sections and
// compare every line; only the first reports (and later repaints) one line. The counter
// "touched_lines" is the number of lines each update reported as changed, inserted, removed or
// moved.

#include "BenchRatio.h"
#include "core/IncidentRepository.h"
#include "model/AppStateResponse.h"
#include "state/IncidentState.h"
#include "views/IncidentListContent.h"
#include "views/IncidentsListView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

using namespace quellix;

namespace {

// The id doubles as the name. The category is separate because two statuses can share one:
// "active" and "fixing" are both in "active", with ranks 1 and 2.
IncidentStatus status(const QString &id, const QString &category, qint64 rank)
{
    IncidentStatus s;
    s.id = id;
    s.name = id;
    s.category = category;
    s.rank = rank;
    return s;
}

// Answers the list fetch with 5 statuses of 100 incidents each.
class BenchRepository final : public IncidentRepository {
public:
    // Filled once by the constructor; each list fetch returns a copy, so it stays whole for a
    // later one.
    IncidentsByStatusPage page;

    BenchRepository()
    {
        QList<IncidentStatus> statuses{status("triage", "triage", 1), status("active", "active", 1),
                                       status("fixing", "active", 2), status("monitoring", "post-incident", 1),
                                       status("paused", "paused", 1)};
        page.availableStatuses = statuses;
        // Counts on across the statuses, which keeps the ids unique over the whole list: "triage"
        // holds inc-0 to inc-99, "fixing" inc-200 to inc-299.
        int n = 0;
        for (const IncidentStatus &s : statuses) {
            IncidentsPage p;
            for (int i = 0; i < 100; ++i, ++n) {
                Incident incident;
                incident.id = QStringLiteral("inc-%1").arg(n);
                incident.reference = QStringLiteral("INC-%1").arg(n);
                incident.name = QStringLiteral("Incident number %1 with a name of ordinary length").arg(n);
                incident.incidentStatus = s;
                incident.metaSummary = QStringLiteral("Summary of incident %1").arg(n);
                p.incidents.append(incident);
            }
            // Equal to the number of incidents delivered, so the page leaves none to be fetched
            // later.
            p.totalCount = 100;
            page.pages.insert(s.id, p);
        }
    }
    // Apart from this fixed user and the list by status, the fetches answer with empty values.
    // None of them awaits anything, so no timer or network delay enters the benchmark.
    QCoro::Task<IdentityResult> fetchIdentity(RunControl) override { co_return IdentityResult{"user-1", std::nullopt}; }
    QCoro::Task<IncidentsPage> fetchMyIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString, QString,
                                                  std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    // Ignores the filters and the limit: whatever the view asks for, it gets the same 500
    // incidents.
    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList, QStringList, int, IncidentTeamFilter,
                                                              QString, std::optional<QString>, RunControl) override
    {
        co_return page;
    }
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override { co_return QList<Team>{}; }
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl) override { co_return QList<IncidentRole>{}; }
    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString>, RunControl) override { co_return AppStateResponse{}; }
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl) override { co_return std::nullopt; }
    QCoro::Task<void> pinIncident(QString, RunControl) override { co_return; }
    QCoro::Task<void> unpinIncident(RunControl) override { co_return; }
};

// Holds the live list that both benchmarks update. The view is declared after the state, so it is
// destroyed first.
struct Fixture {
    std::shared_ptr<IncidentState> state = std::make_shared<IncidentState>();
    std::unique_ptr<IncidentsListView> view;
    Incident pinned;

    Fixture()
    {
        // Has to come before show(), whose fetch is answered by this repository.
        state->configure(std::make_shared<BenchRepository>(), {});
        view = std::make_unique<IncidentsListView>(state, false);
        view->resize(400, 600);
        view->show();  // fetches the list
        // The fetch completes through the event loop, so events are processed until it is done,
        // for ten seconds at the longest; without the limit a fetch that never ended would hang
        // the program.
        const QDeadlineTimer deadline(10000);
        while ((view->isAwaitingFirstFetch() || state->isLoadingIncidents()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // In the repository's order, index 10 of "fixing" is inc-210. Pinning it here gives run()
        // an incident to start from, and the events are processed before the first count is read.
        pinned = state->statusStates().value("fixing").incidents.value(10);
        state->setPinnedIncident(pinned, QList<Event>{}, false);
        QCoreApplication::processEvents();
    }

    qint64 touched() const { return view->listContent()->model()->touchedLineCount(); }
    int rows() const { return view->listContent()->model()->rowCount(); }
};

// Made on first use and dropped before the application object ends (widgets must not outlive it).
std::unique_ptr<Fixture> g_fixture;

// Made by the first benchmark that asks, ahead of its timed loop, so the fetch and the first
// layout are not measured. It needs the application object to exist.
Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// Both benchmarks share this loop and differ only in `change`, so their ratio shows the cost of
// the changed field. `flip` alternates, so within a run each update after the first differs from
// the one before.
void run(benchmark::State &bs, const std::function<void(Incident &, bool)> &change)
{
    Fixture &f = fixture();
    bool flip = false;
    // The fixture outlives a run, so the model's count already includes earlier runs; only the
    // difference belongs to this one.
    const qint64 before = f.touched();
    qint64 updates = 0;
    for (auto _ : bs) {
        // Starting from the current incident keeps what the other benchmark last wrote, so an
        // update changes one field at most. Both benchmarks pay for the copy.
        Incident next = *f.state->pinnedIncident();  // from what the list shows now
        change(next, flip);
        flip = !flip;
        // The loop processes no events, so work the update posts for later, such as a repaint, is
        // not timed here.
        f.state->setPinnedIncident(next, QList<Event>{}, false);
        ++updates;
    }
    // An average per update, already divided, hence a plain counter: 1,000 touched lines over
    // 1,000 updates show as 1. The lower bound of 1 avoids dividing by zero when no update ran.
    bs.counters["touched_lines"] = benchmark::Counter(double(f.touched() - before) / double(std::max<qint64>(updates, 1)));
    bs.counters["lines"] = f.rows();
}

void BM_UpdateNotShown(benchmark::State &bs)
{
    run(bs, [](Incident &i, bool flip) { i.metaSummary = flip ? QStringLiteral("a") : QStringLiteral("b"); });
}
BENCHMARK(BM_UpdateNotShown);

void BM_UpdateOneRow(benchmark::State &bs)
{
    run(bs, [](Incident &i, bool flip) { i.name = flip ? QStringLiteral("Renamed once") : QStringLiteral("Renamed twice"); });
}
BENCHMARK(BM_UpdateOneRow);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is constructed, because that loads the platform
    // plugin. A platform chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = bench::runWithRatio(argc, argv, "BM_UpdateNotShown", "BM_UpdateOneRow",
                                           "One changed row of 500 against an update the list does not draw", 2.0);
    // The result is held in `status` so that the widgets can go while `app` still exists. If the
    // arguments were rejected no fixture was made, and this does nothing.
    g_fixture.reset();
    return status;
}
