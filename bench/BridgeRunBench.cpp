// One tool run through the bridge against a bare spawn of the same executable (the stand-in)
// with the same arguments and environment, in the same run. The floor is posix_spawn + wait
// with both outputs read through pipes; QProcess driven synchronously on the calling thread
// is shown too.
//
// For the bridge runs the main thread's CPU time per run is reported two ways:
// "main_thread_us" counts only the time the main thread is awake (between the event
// dispatcher's awake() and aboutToBlock()), that is the work the run puts on it;
// "main_thread_total_us" also counts what the kernel accounts to the thread for blocking and
// waking, which on a virtual machine can be tens of microseconds per wake-up whatever runs.

#include "base/testing/TestSeams.h"
#include "core/ProcessLauncher.h"
#include "core/ProcessLauncher.h"
#include "core/SubprocessCLIClient.h"
#include "model/IdentityResponse.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quellix;

namespace {

const QString kSubcommand = QStringLiteral("identity-self-json");

struct Fixture {
    QTemporaryDir dir;
    QString executable = QStringLiteral(QUELLIX_STANDIN_PATH);
    QProcessEnvironment environment;
    std::vector<std::string> envStrings;
    std::shared_ptr<SubprocessCLIClient> client;

    Fixture()
    {
        // A throw-away home and preferences file, as the tests use.
        testing::overrideHomeDirectory(dir.path());
        testing::overrideSettingsFile(dir.path() + QStringLiteral("/settings.conf"));
        qunsetenv("QUELLIX_STANDIN_SCENARIO");   // built-in answer, no call log
        qunsetenv("QUELLIX_STANDIN_LOG");
        // What the client gives the child.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("QUELLIX_UI_MODE"), QStringLiteral("notch"));
        for (const QString &entry : environment.toStringList())
            envStrings.push_back(entry.toStdString());
        client = std::make_shared<SubprocessCLIClient>(executable);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Main-thread CPU time, in total and while awake, over a stretch of code that runs the event loop.
class MainThreadMeter {
public:
    MainThreadMeter()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        // The dispatcher may announce a block more than once before it wakes; count transitions only.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context, [this] {
            if (m_measuring && !m_blocked)
                m_awake += threadCpuMicros() - m_lastAwake;
            m_blocked = true;
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context, [this] {
            if (m_blocked)
                m_lastAwake = threadCpuMicros();
            m_blocked = false;
        });
    }
    void start()
    {
        m_measuring = true;
        m_blocked = false;
        m_start = m_lastAwake = threadCpuMicros();
    }
    void stop()
    {
        const double now = threadCpuMicros();
        if (!m_blocked)
            m_awake += now - m_lastAwake;
        m_total += now - m_start;
        m_measuring = false;
    }
    void report(benchmark::State &state)
    {
        state.counters["main_thread_us"] = benchmark::Counter(m_awake, benchmark::Counter::kAvgIterations);
        state.counters["main_thread_total_us"] = benchmark::Counter(m_total, benchmark::Counter::kAvgIterations);
    }

private:
    QObject m_context;   // ends the connections with the meter
    bool m_measuring = false;
    bool m_blocked = false;
    double m_start = 0;
    double m_lastAwake = 0;
    double m_awake = 0;
    double m_total = 0;
};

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
    const std::string subcommand = kSubcommand.toStdString();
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
    std::string errors;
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
                (p.fd == out[0] ? captured : errors).append(buffer, size_t(n));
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

void BM_BarePosixSpawn(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        const std::string output = spawnAndWait(f);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_BarePosixSpawn)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareQProcess(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        QProcess process;
        process.setProgram(f.executable);
        process.setArguments({kSubcommand});
        process.setProcessEnvironment(f.environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QIODevice::ReadOnly);
        process.waitForFinished(-1);
        const QByteArray output = process.readAllStandardOutput();
        benchmark::DoNotOptimize(output.constData());
    }
}
BENCHMARK(BM_BareQProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BridgeRun(benchmark::State &state)
{
    Fixture &f = fixture();
    MainThreadMeter meter;
    for (auto _ : state) {
        meter.start();
        QCoro::Task<QString> run = f.client->run(kSubcommand, {});
        const QString output = QCoro::waitFor(run);
        meter.stop();
        if (output.isEmpty())
            state.SkipWithError("the stand-in printed nothing");
    }
    meter.report(state);
}
BENCHMARK(BM_BridgeRun)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BridgeDecodingRun(benchmark::State &state)
{
    Fixture &f = fixture();
    MainThreadMeter meter;
    for (auto _ : state) {
        meter.start();
        QCoro::Task<IdentityResponse> run = f.client->run<IdentityResponse>(kSubcommand, {});
        const IdentityResponse identity = QCoro::waitFor(run);
        meter.stop();
        benchmark::DoNotOptimize(identity.identity.userId.constData());
    }
    meter.report(state);
}

// The bridge's own cost without a child: a job posted to the launcher thread and the caller
// resumed on the main thread.
void BM_LauncherRoundTrip(benchmark::State &state)
{
    MainThreadMeter meter;
    for (auto _ : state) {
        meter.start();
        QCoro::Task<int> hop =
            awaitCall(OffThreadCall<int>(&ProcessLauncher::dispatch, [](Completion<int> c) { c.resolve(1); }));
        benchmark::DoNotOptimize(QCoro::waitFor(hop));
        meter.stop();
    }
    meter.report(state);
}
BENCHMARK(BM_LauncherRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeDecodingRun)->UseRealTime()->Unit(benchmark::kMillisecond);

// Collects mean real time per iteration and the main-thread counter of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "mean")
                continue;
            const std::string name = run.run_name.function_name;
            times[name].push_back(run.real_accumulated_time / double(run.iterations));
            for (const char *key : {"main_thread_us", "main_thread_total_us"}) {
                const auto counter = run.counters.find(key);
                if (counter != run.counters.end())
                    mainThread[name + "/" + key].push_back(counter->second.value);
            }
        }
    }
    static double average(const std::vector<double> &values)
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / double(values.size());
    }
    double mean(const std::string &name) { return average(times[name]); }
    double mainThreadMicros(const std::string &name, const char *key = "main_thread_us")
    {
        return average(mainThread[name + "/" + key]);
    }

    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> mainThread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!QFile::exists(fixture().executable)) {
        std::fprintf(stderr, "stand-in not built: %s\n", qPrintable(fixture().executable));
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.mean("BM_BarePosixSpawn");
    const double qprocess = reporter.mean("BM_BareQProcess");
    const double bridge = reporter.mean("BM_BridgeRun");
    const double decoding = reporter.mean("BM_BridgeDecodingRun");
    if (floor > 0 && bridge > 0) {
        std::printf("bridge run / bare posix_spawn = %.3f (target <= 1.25)\n", bridge / floor);
        if (qprocess > 0)
            std::printf("bridge run / bare QProcess    = %.3f\n", bridge / qprocess);
        if (decoding > 0)
            std::printf("decoding run / bare posix_spawn = %.3f\n", decoding / floor);
        std::printf("main thread per bridge run: %.1f us awake (%.1f us with its waits), per decoding run: %.1f us "
                    "awake (%.1f us with its waits) (target < 200 us)\n",
                    reporter.mainThreadMicros("BM_BridgeRun"), reporter.mainThreadMicros("BM_BridgeRun", "main_thread_total_us"),
                    reporter.mainThreadMicros("BM_BridgeDecodingRun"),
                    reporter.mainThreadMicros("BM_BridgeDecodingRun", "main_thread_total_us"));
    }
    return 0;
}
