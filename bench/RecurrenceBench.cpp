// Reading iCalendar rules into Outlook recurrence patterns, side by side with the floor it builds
// on: libical alone parsing the same rules and iterating them to the same number of occurrences.
// Each iteration handles 10,000 rules drawn from the rule shapes calendars send.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <libical/ical.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>

#include "converters/recurrence/RRuleReader.h"

namespace {

const char* const kRules[] = {
    "FREQ=DAILY;COUNT=10",
    "FREQ=DAILY;INTERVAL=3;UNTIL=20240501T070000Z",
    "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=20",
    "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU;WKST=SU;COUNT=9",
    "FREQ=WEEKLY;UNTIL=20241231",
    "FREQ=WEEKLY;BYDAY=MO",
    "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=13",
    "FREQ=MONTHLY;INTERVAL=13;BYMONTHDAY=-1;COUNT=5",
    "FREQ=MONTHLY;BYDAY=2TU;COUNT=6",
    "FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;UNTIL=20250101T000000Z",
    "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=4",
    "FREQ=YEARLY;INTERVAL=2",
};
constexpr size_t kRulesPerIteration = 10000;
constexpr int64_t kStart = 1711274400;  // 24 Mar 2024 10:00 UTC

const icu::TimeZone* Berlin()
{
    static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Europe/Berlin"));
    return zone.get();
}

// How many occurrences the reader expands for each rule (none for a rule without an end).
std::vector<uint32_t> ExpandedCounts()
{
    std::vector<uint32_t> counts;
    for (const char* rule : kRules) {
        auto pattern = DraveneMIMEEngineCommon::RRuleToAppointmentRecurrencePatternStruct(rule, kStart, kStart + 1800, Berlin());
        const auto& p = *pattern->RecurrencePattern;
        counts.push_back(p.EndType == DraveneMIMEEngineCommon::kEndTypeNever ? 0 : p.OccurrenceCount);
    }
    return counts;
}

void BM_RRuleToAppointmentRecurrencePatternStruct(benchmark::State& state)
{
    for (auto _ : state) {
        for (size_t i = 0; i < kRulesPerIteration; ++i) {
            benchmark::DoNotOptimize(DraveneMIMEEngineCommon::RRuleToAppointmentRecurrencePatternStruct(
                kRules[i % std::size(kRules)], kStart, kStart + 1800, Berlin()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRulesPerIteration);
}
BENCHMARK(BM_RRuleToAppointmentRecurrencePatternStruct)->Unit(benchmark::kMillisecond);

// The floor: libical's parse and iteration alone, to the same occurrence counts.
void BM_LibicalParseAndIterate(benchmark::State& state)
{
    const std::vector<uint32_t> counts = ExpandedCounts();
    const icaltimetype start = icaltime_from_string("20240324T110000");
    for (auto _ : state) {
        for (size_t i = 0; i < kRulesPerIteration; ++i) {
            const size_t r = i % std::size(kRules);
            icalrecurrencetype recurrence = icalrecurrencetype_from_string(kRules[r]);
            icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, start);
            for (uint32_t n = 0; n < counts[r]; ++n)
                benchmark::DoNotOptimize(icalrecur_iterator_next(iterator));
            icalrecur_iterator_free(iterator);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRulesPerIteration);
}
BENCHMARK(BM_LibicalParseAndIterate)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the rule reader beside libical's parse and iteration alone");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
