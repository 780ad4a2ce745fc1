// Inline markdown on inputs shaped to make a careless parser slow (runs of delimiters and
// brackets, link tails that never close, ampersands without ";", growing backtick runs, ...)
// against plain prose of the same size, for both uses: the display (bullets, then the styled
// text and its format ranges) and the strip (the plain text of a notification). Each shape
// runs at 63 KiB (just under the parse limit: the largest text that is read for markup) and at
// 1 MiB (beyond it: plain text); the medians of interleaved repetitions give each shape's time
// as a multiple of prose's in the same run (targets: <= 30 at 63 KiB, <= 3 at 1 MiB, where the
// floor is prose or a plain copy of the text, whichever costs more: a text beyond the limit that
// needs trimming is copied once).
//
//     MarkdownBench [--benchmark_filter=...]

#include "design/InlineMarkdown.h"
#include "model/MarkdownText.h"

#include <QApplication>
#include <QColor>
#include <QString>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace quellix;

namespace {

constexpr qsizetype KiB = 1024;

struct Shape {
    const char *name;
    QString (*make)(qsizetype size);
};

QString repeated(const QString &unit, qsizetype size)
{
    QString out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out.append(unit);
    out.truncate(size);
    return out;
}

const Shape kShapes[] = {
    {"prose", [](qsizetype n) {
         return repeated(QStringLiteral("The database failover finished at 10:42 and the replicas caught up. "), n);
     }},
    {"markdown", [](qsizetype n) {
         return repeated(QStringLiteral("- **Root cause:** the `pool_size` was _too small_; see [runbook](https://rb.example/db).\n"), n);
     }},
    {"openers_then_links", [](qsizetype n) {
         QString out(n / 7, u'[');
         return out + repeated(QStringLiteral("[a](b)"), n - out.size());
     }},
    {"brackets", [](qsizetype n) { return repeated(QStringLiteral("["), n); }},
    {"image_openers", [](qsizetype n) { return repeated(QStringLiteral("!["), n); }},
    {"open_link_tails", [](qsizetype n) { return repeated(QStringLiteral("[a]("), n); }},
    {"underscore_star", [](qsizetype n) { return repeated(QStringLiteral("_*"), n); }},
    {"star_letter", [](qsizetype n) { return repeated(QStringLiteral("*a"), n); }},
    {"letter_star", [](qsizetype n) { return repeated(QStringLiteral("a*"), n); }},
    {"strong_underscore", [](qsizetype n) { return repeated(QStringLiteral("**_"), n); }},
    {"escapes", [](qsizetype n) { return repeated(QStringLiteral("\\*"), n); }},
    {"ampersands", [](qsizetype n) { return repeated(QStringLiteral("&"), n); }},
    {"entities", [](qsizetype n) { return repeated(QStringLiteral("&amp;"), n); }},
    {"angle_openers", [](qsizetype n) { return repeated(QStringLiteral("<a"), n); }},
    {"backtick_pairs", [](qsizetype n) { return repeated(QStringLiteral("`a"), n); }},
    {"backtick_runs", [](qsizetype n) {
         QString out;
         for (qsizetype run = 1; out.size() < n; ++run)
             out.append(QString(run, u'`') + u'a');
         out.truncate(n);
         return out;
     }},
    {"web_addresses", [](qsizetype n) { return repeated(QStringLiteral("https://x.example/a_b*c) "), n); }},
    {"emphasis_ladder", [](qsizetype n) {
         QString out;
         for (qsizetype run = 1; out.size() < n; ++run)
             out.append(QString(run, u'*') + QStringLiteral("a "));
         out.truncate(n);
         return out;
     }},
    {"closing_ladder", [](qsizetype n) {
         QString out;
         for (qsizetype run = 1; out.size() < n; ++run)
             out.append(QString(run, u'*') + u'a' + QString(run, u'*') + u' ');
         out.truncate(n);
         return out;
     }},
    {"dash_lines", [](qsizetype n) { return repeated(QStringLiteral("-\n"), n); }},
    {"star_underscore", [](qsizetype n) { return repeated(QStringLiteral("*_"), n); }},
    {"nested_brackets_stars", [](qsizetype n) { return repeated(QStringLiteral("[*"), n); }},
};

const qsizetype kSizes[] = {63 * KiB, 1024 * KiB};

void BM_Display(benchmark::State &state)
{
    const QString input = kShapes[state.range(0)].make(state.range(1) * KiB);
    for (auto _ : state) {
        // As an event's body is shown: its dash lines as bullets, then the inline markup.
        const StyledText styled = StyledText::fromMarkdown(withMarkdownBullets(input));
        const auto formats = styled.formats(QColor(Qt::blue));
        benchmark::DoNotOptimize(styled.text.constData());
        benchmark::DoNotOptimize(formats.constData());
    }
}

void BM_Strip(benchmark::State &state)
{
    const QString input = kShapes[state.range(0)].make(state.range(1) * KiB);
    for (auto _ : state) {
        const QString out = plainTextFromMarkdown(input);
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_Copy(benchmark::State &state)
{
    const QString input = kShapes[0].make(state.range(0) * KiB);
    for (auto _ : state) {
        const QString out(input.constData(), input.size());
        benchmark::DoNotOptimize(out.constData());
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_Copy", &BM_Copy)->Arg(1024)->ArgName("KiB")->Unit(benchmark::kMillisecond);
    const int shapes = int(std::size(kShapes));
    for (auto *function : {&BM_Display, &BM_Strip}) {
        auto *b = benchmark::RegisterBenchmark(function == &BM_Display ? "BM_Display" : "BM_Strip", function);
        for (int shape = 0; shape < shapes; ++shape) {
            for (const qsizetype size : kSizes)
                b->Args({shape, size / KiB});
        }
        b->ArgNames({"shape", "KiB"})->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    registerAll();
    quellix::bench::RatioReporter reporter;
    if (!quellix::bench::runInterleaved(argc, argv, reporter, 7))
        return 1;

    bool withinTarget = true;
    for (const char *path : {"BM_Display", "BM_Strip"}) {
        for (const qsizetype size : kSizes) {
            const std::string suffix = "/KiB:" + std::to_string(size / KiB);
            double prose = quellix::bench::RatioReporter::median(reporter.cpu, std::string(path) + "/shape:0" + suffix);
            if (size == 1024 * KiB)
                prose = std::max(prose, quellix::bench::RatioReporter::median(reporter.cpu, "BM_Copy/KiB:1024"));
            for (int shape = 1; shape < int(std::size(kShapes)); ++shape) {
                const double time = quellix::bench::RatioReporter::median(
                    reporter.cpu, std::string(path) + "/shape:" + std::to_string(shape) + suffix);
                if (prose <= 0 || time <= 0)
                    continue;
                const double ratio = time / prose;
                const double target = size == 1024 * KiB ? 3.0 : 30.0;
                withinTarget = withinTarget && ratio <= target;
                std::printf("%s %4lld KiB %-22s %8.3f ms  %6.2f x prose (%.3f ms)  target <= %.0f: %s\n", path + 3,
                            static_cast<long long>(size / KiB), kShapes[shape].name, time * 1e3, ratio, prose * 1e3,
                            target, ratio <= target ? "met" : "MISSED");
            }
        }
    }
    std::printf("median CPU time; every shape within its target (63 KiB: 30 x prose, 1 MiB: 3 x): %s\n",
                withinTarget ? "yes" : "no");
    return 0;
}
