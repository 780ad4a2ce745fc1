// The masking of tool output on lines shaped to make a careless masker slow (a credential name or a
// scheme repeated along one line, quotes and brackets that never close, escapes, encoded
// queries, PEM and token openers, ...) against plain prose of the same size, for both maskings:
// the standard-error line (redact) and the decode-failure preview's masking (mask).
// Every shape is one line of 1 MiB (the bound of a tool's standard error); the medians of
// interleaved repetitions give each shape's time as a multiple of prose's in the same run
// (target: <= 3).
//
//     MaskingBench [--benchmark_filter=...]

#include "core/OutputPreview.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace quellix;

namespace {

constexpr qsizetype kSize = 1024 * 1024;

struct Shape {
    const char *name;
    QString unit;   // repeated to the size
};

const Shape kShapes[] = {
    {"prose", QStringLiteral("The database failover finished at 10:42 and the replicas caught up. ")},
    {"tool_error", QStringLiteral("Error: Get \"https://api.quellix.com/v1/app_state?access_token=qlx_at_7f3b&page=2\": dial tcp 10.1.2.3:443: refused ")},
    {"authorization_basic", QStringLiteral("Authorization: Basic x ")},
    {"authorization_digest", QStringLiteral("Authorization: Digest a=\"b\", ")},
    {"authorization_bracket", QStringLiteral("Authorization:[")},
    {"authorization_quote", QStringLiteral("Authorization: \"")},
    {"authorization_bare", QStringLiteral("authorization=")},
    {"cookie", QStringLiteral("Cookie: a=b; ")},
    {"token_equals", QStringLiteral("token=")},
    {"token_colon_space", QStringLiteral("token: ")},
    {"token_space", QStringLiteral("token ")},
    {"json_token_open", QStringLiteral("\"token\":\"")},
    {"json_token_brace", QStringLiteral("\"token\":{")},
    {"token_paren", QStringLiteral("token=(")},
    {"flag_value", QStringLiteral("--api-key ")},
    {"query_pairs", QStringLiteral("?token=a&")},
    {"bearer", QStringLiteral("Bearer ")},
    {"basic_scheme", QStringLiteral("Basic dXNlcjpwYXNz ")},
    {"url_user", QStringLiteral("https://a:b@")},
    {"url_scheme", QStringLiteral("a://")},
    {"url_path_token", QStringLiteral("/tokens/")},
    {"jwt_header", QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")},
    {"pem_begin", QStringLiteral("-----BEGIN ")},
    {"prefixed_token", QStringLiteral("ghp_16C7e42F292c6912E7710c838347Ae178B4a ")},
    {"percent_query", QStringLiteral("%3Ftoken%3D")},
    {"percent_bytes", QStringLiteral("%41")},
    {"json_escapes", QStringLiteral("{\\\"to\\u006ben\\\":\\\"")},
    {"backslashes", QStringLiteral("\\")},
    {"netrc", QStringLiteral("machine h login u password p ")},
    {"secret_keys", QStringLiteral("{\"qlx7abcdef123\":")},
    {"one_word", QStringLiteral("a")},
    {"quotes", QStringLiteral("\"")},
    {"xml_element", QStringLiteral("<token>")},
    {"yaml_block", QStringLiteral("token: >-\n")},
    {"user_at_host", QStringLiteral("a:b@")},
    {"wrapped_token", QStringLiteral("Kq9Zr7Xw\n")},
    {"mixed_case_words", QStringLiteral("KqZrXwPlMnBvQs ")},
    {"invalid_byte", QStringLiteral("abc\uFFFD")},
    {"url_path", QStringLiteral("https://h/a/")},
};

QString line(const Shape &shape)
{
    QString out;
    out.reserve(kSize + shape.unit.size());
    while (out.size() < kSize)
        out.append(shape.unit);
    out.truncate(kSize);
    return out;
}

void BM_Redact(benchmark::State &state)
{
    const QString input = line(kShapes[state.range(0)]);
    for (auto _ : state) {
        const QString out = OutputPreview::redact(input);
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_Mask(benchmark::State &state)
{
    const QString input = line(kShapes[state.range(0)]);
    for (auto _ : state) {
        const QString out = OutputPreview::mask(input);
        benchmark::DoNotOptimize(out.constData());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int shapes = int(std::size(kShapes));
    for (auto *function : {&BM_Redact, &BM_Mask}) {
        auto *b = benchmark::RegisterBenchmark(function == &BM_Mask ? "BM_Mask" : "BM_Redact", function);
        for (int shape = 0; shape < shapes; ++shape)
            b->Arg(shape);
        b->ArgName("shape")->Unit(benchmark::kMillisecond);
    }
    quellix::bench::RatioReporter reporter;
    if (!quellix::bench::runInterleaved(argc, argv, reporter, 5))
        return 1;

    bool withinTarget = true;
    for (const char *path : {"BM_Redact", "BM_Mask"}) {
        const double prose = quellix::bench::RatioReporter::median(reporter.cpu, std::string(path) + "/shape:0");
        for (int shape = 1; shape < shapes; ++shape) {
            const double time = quellix::bench::RatioReporter::median(reporter.cpu, std::string(path) + "/shape:" + std::to_string(shape));
            if (prose <= 0 || time <= 0)
                continue;
            const double ratio = time / prose;
            withinTarget = withinTarget && ratio <= 3.0;
            std::printf("%-18s 1 MiB %-22s %9.3f ms  %6.2f x prose (%.3f ms)  target <= 3: %s\n", path + 3, kShapes[shape].name,
                        time * 1e3, ratio, prose * 1e3, ratio <= 3.0 ? "met" : "MISSED");
        }
    }
    std::printf("median CPU time; every shape within 3 x prose: %s\n", withinTarget ? "yes" : "no");
    return 0;
}
