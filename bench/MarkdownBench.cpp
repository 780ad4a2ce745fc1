// Stripping markdown from inputs shaped to make a careless inline parser quadratic: many link
// openers then many links, ampersands with no ";", and backtick runs of growing length. Each
// shape runs at 256 KiB and 1 MiB; the medians of interleaved repetitions give the time per
// MiB (target <= 50 ms) and the growth from 256 KiB to 1 MiB (4 when linear).

#include "model/MarkdownText.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <map>
#include <vector>
#include <string>

using namespace quellix;

namespace {

constexpr qsizetype KiB = 1024;

QString shape(int which, qsizetype size)
{
    QString out;
    out.reserve(size + 64);
    switch (which) {
    case 0: {   // "[" x N, then "[a](b)" x N
        const qsizetype n = size / 7;
        out.fill(u'[', n);
        while (out.size() < size)
            out.append(QStringLiteral("[a](b)"));
        break;
    }
    case 1:   // "&" x N, no ";"
        out.fill(u'&', size);
        break;
    default:   // "`", "a", "``", "a", "```", ...
        for (qsizetype run = 1; out.size() < size; ++run) {
            out.append(QString(run, u'`'));
            out.append(u'a');
        }
        break;
    }
    out.truncate(size);
    return out;
}

const char *const kShapeNames[] = {"brackets", "ampersands", "backtick_runs"};

void BM_PlainTextFromMarkdown(benchmark::State &state)
{
    const QString input = shape(int(state.range(0)), state.range(1) * KiB);
    for (auto _ : state) {
        const QString out = plainTextFromMarkdown(input);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(1) * KiB);
}
BENCHMARK(BM_PlainTextFromMarkdown)
    ->ArgsProduct({{0, 1, 2}, {256, 1024}})
    ->ArgNames({"shape", "KiB"})
    ->Unit(benchmark::kMillisecond);

// Median CPU time per iteration, keyed by the benchmark's name with its arguments.
class ShapeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                cpu[run.run_name.function_name + "/" + run.run_name.args].push_back(run.cpu_accumulated_time
                                                                                    / double(run.iterations));
        }
    }
    std::map<std::string, std::vector<double>> cpu;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ShapeReporter reporter;
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int which = 0; which < 3; ++which) {
        const std::string base = "BM_PlainTextFromMarkdown/shape:" + std::to_string(which) + "/KiB:";
        // (function name "/" arguments, as ShapeReporter keys them)
        const double small = quellix::bench::RatioReporter::median(reporter.cpu, base + "256");
        const double large = quellix::bench::RatioReporter::median(reporter.cpu, base + "1024");
        if (small > 0 && large > 0)
            std::printf("%s: %.1f ms per MiB at 1 MiB (target <= 50), 1 MiB / 256 KiB = %.2f (linear: 4), median CPU time\n",
                        kShapeNames[which], large * 1e3, large / small);
    }
    return 0;
}
