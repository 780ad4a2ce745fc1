// The strict timestamp parser against Qt's own ISO parse of the same text (the floor: Qt
// parses a looser grammar and does no range checks of its own beyond QDate/QTime).
#include "base/Iso8601Date.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

namespace {
const QString kWithFraction = QStringLiteral("2024-03-05T14:07:09.123456789Z");
const QString kWithZone = QStringLiteral("2024-03-05T14:07:09+02:00");

void BM_iso8601Date_fraction(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quellix::iso8601Date(kWithFraction));
}
void BM_QtISODateWithMs_fraction(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QDateTime::fromString(kWithFraction, Qt::ISODateWithMs));
}
void BM_iso8601Date_offset(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quellix::iso8601Date(kWithZone));
}
void BM_QtISODate_offset(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QDateTime::fromString(kWithZone, Qt::ISODate));
}
} // namespace

BENCHMARK(BM_iso8601Date_fraction);
BENCHMARK(BM_QtISODateWithMs_fraction);
BENCHMARK(BM_iso8601Date_offset);
BENCHMARK(BM_QtISODate_offset);
BENCHMARK_MAIN();
