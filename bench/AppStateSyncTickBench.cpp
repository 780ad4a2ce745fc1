// One app-state sync tick when nothing changed (the probe's marker equals the confirmed one)
// against one bare spawn of the same stand-in, in the same run. The tick goes through the
// scheduler's trigger with every gate (modal check, single flight, a zero random delay, the
// time-out race), the task's quiet-user gate and cursor, the probe's token and its one
// "check-app-state-json" run through the tool bridge, decoded; it fetches nothing. The floor
// is posix_spawn of the stand-in with the same subcommand and environment, both outputs read
// through pipes, and the child reaped. CPU times are those of the whole process (all its
// threads: the tool bridge runs the child from its launcher thread); the child's own time is
// in neither.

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

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
    void escalationFound(const Escalation &) override {}
    void newEventFound(const Incident &, const Event &) override {}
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

// posix_spawn with the null device as standard input, both outputs read to the end, reaped.
std::string spawnAndWait(const Fixture &f)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string program = f.executable.toStdString();
    const std::string subcommand = kProbeSubcommand.toStdString();
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(subcommand.c_str()), nullptr};
    std::vector<char *> envp;
    for (const std::string &e : f.envStrings)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);

    std::string captured;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            std::abort();
        for (pollfd &p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                if (p.fd == out[0])
                    captured.append(buffer, size_t(n));
            } else {
                close(p.fd);
                p.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return captured;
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
