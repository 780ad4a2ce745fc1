#pragma once

// Runs a program's benchmarks as interleaved repetitions and prints the ratio of the medians of
// a measured path against its floor, both as CPU time and as wall time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quellix::bench {

// Keeps the CPU time and the wall time per iteration of every repetition of each benchmark, so
// that main can print the ratios of their medians. The CPU time is the figure to read on a
// shared machine: it leaves out the time the process waited for a core.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            // "name", or "name/arguments" for a benchmark with arguments.
            const std::string key = run.run_name.args.empty() ? run.run_name.function_name
                                                              : run.run_name.function_name + "/" + run.run_name.args;
            cpu[key].push_back(run.cpu_accumulated_time / double(run.iterations));
            wall[key].push_back(run.real_accumulated_time / double(run.iterations));
        }
    }
    static double median(const std::map<std::string, std::vector<double>> &times, const std::string &name)
    {
        const auto it = times.find(name);
        if (it == times.end() || it->second.empty())
            return 0;
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> cpu;
    std::map<std::string, std::vector<double>> wall;
};

// Runs the specified benchmarks as interleaved repetitions (`repetitions` of each unless the
// command line sets its own) into `reporter`, so that a change of load on the machine falls on
// all alike; false on an argument it does not know.
inline bool runInterleaved(int argc, char **argv, benchmark::BenchmarkReporter &reporter, int repetitions = 10)
{
    std::vector<char *> args(argv, argv + argc);
    const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char *a) {
        return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    });
    std::string repetitionsArgument = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven) {
        args.push_back(repetitionsArgument.data());
        args.push_back(interleave.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// One ratio to print: the median of `measured` over the median of `floor`.
struct Ratio {
    const char *floor;
    const char *measured;
    const char *label;
    double target;
};

// Runs the specified benchmarks (10 interleaved repetitions unless the command line sets its
// own), then prints "<label>, median CPU time / wall time: <ratio> (target <= <target>)" for
// each ratio.
inline int runWithRatios(int argc, char **argv, const std::vector<Ratio> &ratios)
{
    RatioReporter reporter;
    if (!runInterleaved(argc, argv, reporter))
        return 1;
    for (const Ratio &ratio : ratios) {
        for (const auto &[timeName, times] : {std::pair{"CPU time", &reporter.cpu}, std::pair{"wall time", &reporter.wall}}) {
            const double floor = RatioReporter::median(*times, ratio.floor);
            const double measured = RatioReporter::median(*times, ratio.measured);
            if (floor > 0 && measured > 0)
                std::printf("%s, median %s: %.2f (target <= %.2f)\n", ratio.label, timeName, measured / floor,
                            ratio.target);
        }
    }
    return 0;
}

inline int runWithRatio(int argc, char **argv, const char *floorName, const char *measuredName, const char *label,
                        double target)
{
    return runWithRatios(argc, argv, {Ratio{floorName, measuredName, label, target}});
}

} // namespace quellix::bench
