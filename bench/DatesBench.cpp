// Reading iCalendar DATE and DATE-TIME values: one call per iteration, in the forms calendars
// carry most (local time with a zone, UTC, date only, and a TZID named by text).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unicode/timezone.h>

#include <memory>
#include <string>

#include "core/time/ICalDates.h"

namespace {

const icu::TimeZone* Berlin()
{
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Europe/Berlin"));
    return zone.get();
}

void BM_ParseICalDateTime_LocalInZone(benchmark::State& state)
{
    const std::string value = "20240115T100000";
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTime(value, Berlin()));
}
BENCHMARK(BM_ParseICalDateTime_LocalInZone);

// ICU's parser alone, as every value was read before the usual forms were read by hand.
void BM_ParseICalDateTimeWithFormatter_LocalInZone(benchmark::State& state)
{
    const std::string value = "20240115T100000";
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTimeWithFormatter(value, Berlin()));
}
BENCHMARK(BM_ParseICalDateTimeWithFormatter_LocalInZone);

void BM_ParseICalDateTime_UTC(benchmark::State& state)
{
    const std::string value = "20240115T100000Z";
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTime(value, Berlin()));
}
BENCHMARK(BM_ParseICalDateTime_UTC);

void BM_ParseICalDateTime_DateOnly(benchmark::State& state)
{
    const std::string value = "20240115";
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTime(value, Berlin()));
}
BENCHMARK(BM_ParseICalDateTime_DateOnly);

void BM_ParseICalDateTimeWithTZID_Berlin(benchmark::State& state)
{
    const std::string value = "20240115T100000";
    const std::string tzid = "Europe/Berlin";
    bool dateOnly = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTimeWithTZID(value, tzid, dateOnly));
}
BENCHMARK(BM_ParseICalDateTimeWithTZID_Berlin);

// No TZID: a floating value, read in the process default zone.
void BM_ParseICalDateTimeWithTZID_DefaultZone(benchmark::State& state)
{
    const std::string value = "20240115T100000";
    bool dateOnly = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(Utilities::ParseICalDateTimeWithTZID(value, std::string(), dateOnly));
}
BENCHMARK(BM_ParseICalDateTimeWithTZID_DefaultZone);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the time per iCalendar date value read, in each common form");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
