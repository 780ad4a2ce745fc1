// One app-state sync tick when nothing changed (the probe's marker equals the confirmed one)
// against one bare spawn of the same stand-in, in the same run. The tick goes through the
// scheduler's trigger with every gate (modal check, single flight, a zero random delay, the
// time-out race), the task's quiet-user gate and cursor, the probe's token and its one
// "check-app-state-json" run through the tool bridge, decoded; it fetches nothing. The floor
// is posix_spawn of the stand-in with the same subcommand and environment, both outputs read
// through pipes, and the child reaped. CPU times are those of the whole process (all its
// threads: the tool bridge runs the child from its launcher thread); the child's own time is
// in neither.

#include "BareSpawn.h"
#include "BenchRatio.h"
#include "base/testing/TestSeams.h"
#include "core/AppStateProbeService.h"
#include "core/CLIIncidentRepository.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "state/AppStateSyncTask.h"
#include "state/BackgroundTaskScheduler.h"
#include "state/IncidentState.h"
#include "state/SyncNotifications.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quellix;

namespace {

const QString kProbeSubcommand = QStringLiteral("check-app-state-json");

class FixedToken final : public SessionTokenManager {
public:
    QCoro::Task<std::optional<QString>> validToken() override
    {
        const std::optional<QString> token = QStringLiteral("bench-token");
        co_return token;
    }
    QCoro::Task<void> invalidate() override { co_return; }
};

class NoSurfaces final : public SyncNotifications {
public:
    bool anyDelegateShowingEscalation() const override { return false; }
    bool hasCollapsedDelegate() const override { return true; }
    bool allDelegatesCollapsed() const override { return true; }
    bool escalationAwaitsShowing() const override { return false; }
    void escalationFound(const Escalation &) override {}
    void newEventFound(const Incident &, const Event &) override {}
    void updateListedEscalations(const QList<Escalation> &) override {}
    std::optional<Escalation> escalationToOffer(const QList<Escalation> &) const override { return std::nullopt; }
};

struct Fixture {
    QTemporaryDir dir;
    QString executable = QStringLiteral(QUELLIX_STANDIN_PATH);
    std::vector<std::string> envStrings;
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<NoSurfaces> surfaces = std::make_shared<NoSurfaces>();
    std::shared_ptr<AppStateProbeService> probe = std::make_shared<AppStateProbeService>(std::make_shared<FixedToken>());
    std::shared_ptr<BackgroundTaskScheduler> scheduler;

    Fixture()
    {
        testing::overrideHomeDirectory(dir.path());
        testing::overrideSettingsFile(dir.path() + QStringLiteral("/settings.conf"));
        qunsetenv("QUELLIX_STANDIN_SCENARIO"); // built-in answers, no call log
        qunsetenv("QUELLIX_STANDIN_LOG");
        // What the tool client gives its child.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("QUELLIX_UI_MODE"), QStringLiteral("notch"));
        for (const QString &entry : environment.toStringList())
            envStrings.push_back(entry.toStdString());

        GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(executable));
        store->configure(std::make_shared<CLIIncidentRepository>(), {});
        store->updateSeatType(QStringLiteral("on_call"));
        store->setPollCursor(QStringLiteral("2024-05-01T12:00:00Z"));
        scheduler = BackgroundTaskScheduler::create({.randomDelay = [] { return std::chrono::milliseconds(0); },
                                                     .hasModalWindow = [] { return false; }});
        scheduler->registerTask(std::make_shared<AppStateSyncTask>(store, surfaces, std::weak_ptr<SyncNotices>(), probe));
        // A first tick fetches once and confirms the stand-in's marker; from then on nothing changes.
        QCoro::Task<void> first = scheduler->triggerTask(QStringLiteral("app-state-sync"));
        QCoro::waitFor(first);
        cursorAfterFirstTick = store->pollCursor();
    }
    std::optional<QString> cursorAfterFirstTick;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

std::string spawnAndWait(const Fixture &f)
{
    return bench::spawnAndWait(f.executable.toStdString(), kProbeSubcommand.toStdString(), f.envStrings);
}

void BM_BareSpawn(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        const std::string output = spawnAndWait(f);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_BareSpawn)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AppStateSyncTick(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QCoro::Task<void> tick = f.scheduler->triggerTask(QStringLiteral("app-state-sync"));
        QCoro::waitFor(tick);
    }
    // Nothing changed, so nothing may have been fetched.
    if (f.store->pollCursor() != f.cursorAfterFirstTick)
        state.SkipWithError("the tick fetched");
}
BENCHMARK(BM_AppStateSyncTick)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The tick's log lines are formatted as in the app; only their output is dropped, so that
    // the console shows the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (!QFile::exists(fixture().executable)) {
        std::fprintf(stderr, "stand-in not built: %s\n", qPrintable(fixture().executable));
        return 1;
    }
    const int rc = quellix::bench::runWithRatio(argc, argv, "BM_BareSpawn", "BM_AppStateSyncTick",
                                                "app-state sync tick (probe unchanged) / bare spawn", 1.5);
    GoCommandRunner::bootstrap(nullptr);
    return rc;
}
