// One tool run through the bridge against a bare spawn of the same executable with the same
// arguments and environment, as interleaved repetitions whose medians are compared. Two
// executables: the stand-in (what the tests run; its own Qt start-up dominates) and a trivial
// child (/bin/true), where the bridge's own share shows. The floor is posix_spawn + wait with
// both outputs read through pipes.
//
// Every benchmark measures the CPU time of the whole process (all its threads: the caller, the
// launcher thread and the decoding pool), so "CPU us per run" of a bridge run minus that of the
// bare spawn is the bridge's own cost; a child's own CPU time is never counted.

#include "base/testing/TestSeams.h"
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

#include "BareSpawn.h"
#include "BenchRatio.h"

#include <cstdio>
#include <ctime>
#include <map>

using namespace quellix;

namespace {

const QString kSubcommand = QStringLiteral("identity-self-json");

constexpr const char *kTrivialChild = "/bin/true";

struct Fixture {
    QTemporaryDir dir;
    QString executable;
    QProcessEnvironment environment;
    std::vector<std::string> envStrings;
    std::shared_ptr<SubprocessCLIClient> client;

    explicit Fixture(QString program) : executable(std::move(program))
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

Fixture &fixture(bool trivial)
{
    static Fixture standin(QStringLiteral(QUELLIX_STANDIN_PATH));
    static Fixture child(QString::fromLatin1(kTrivialChild));
    return trivial ? child : standin;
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

std::string spawnAndWait(const Fixture &f)
{
    return bench::spawnAndWait(f.executable.toStdString(), kSubcommand.toStdString(), f.envStrings);
}

void BM_BareSpawn(benchmark::State &state)
{
    const Fixture &f = fixture(state.range(0) != 0);
    for (auto _ : state) {
        const std::string output = spawnAndWait(f);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_BareSpawn)->Arg(0)->Arg(1)->ArgName("trivial")->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_BridgeRun(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0) != 0);
    MainThreadMeter meter;
    for (auto _ : state) {
        meter.start();
        QCoro::Task<QString> run = f.client->run(kSubcommand, {});
        const QString output = QCoro::waitFor(run);
        meter.stop();
        if (output.isEmpty() && state.range(0) == 0)
            state.SkipWithError("the stand-in printed nothing");
    }
    meter.report(state);
}
BENCHMARK(BM_BridgeRun)->Arg(0)->Arg(1)->ArgName("trivial")->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_BridgeDecodingRun(benchmark::State &state)
{
    Fixture &f = fixture(false);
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
BENCHMARK(BM_BridgeDecodingRun)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Keys runs by name and arguments, so that the two executables stay apart.
class BridgeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            wall[name].push_back(run.real_accumulated_time / double(run.iterations));
            cpu[name].push_back(run.cpu_accumulated_time / double(run.iterations));
            const auto awake = run.counters.find("main_thread_us");
            if (awake != run.counters.end())
                mainThread[name].push_back(awake->second.value);
        }
    }
    std::map<std::string, std::vector<double>> wall;
    std::map<std::string, std::vector<double>> cpu;
    std::map<std::string, std::vector<double>> mainThread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QFile::exists(QStringLiteral(QUELLIX_STANDIN_PATH))) {
        std::fprintf(stderr, "stand-in not built: %s\n", QUELLIX_STANDIN_PATH);
        return 1;
    }
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    BridgeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::RatioReporter;
    for (const auto &[arg, label] : {std::pair{"trivial:0", "stand-in"}, std::pair{"trivial:1", "trivial child"}}) {
        const std::string bare = std::string("BM_BareSpawn/") + arg;
        const std::string bridge = std::string("BM_BridgeRun/") + arg;
        const double bareWall = RatioReporter::median(reporter.wall, bare);
        const double bridgeWall = RatioReporter::median(reporter.wall, bridge);
        if (bareWall <= 0 || bridgeWall <= 0)
            continue;
        const double bareCpu = RatioReporter::median(reporter.cpu, bare) * 1e6;
        const double bridgeCpu = RatioReporter::median(reporter.cpu, bridge) * 1e6;
        std::printf("%s: bridge run / bare posix_spawn, median wall time: %.2f (target <= 1.25); "
                    "app CPU per run, all threads: bridge %.0f us, bare spawn %.0f us, bridge's own %.0f us; "
                    "main thread awake %.0f us\n",
                    label, bridgeWall / bareWall, bridgeCpu, bareCpu, bridgeCpu - bareCpu,
                    RatioReporter::median(reporter.mainThread, bridge));
    }
    const double decodingCpu = RatioReporter::median(reporter.cpu, "BM_BridgeDecodingRun/") * 1e6;
    if (decodingCpu > 0)
        std::printf("stand-in decoding run: app CPU per run, all threads: %.0f us\n", decodingCpu);
    return 0;
}
