// The Outlook for Mac converters over a builder folder of 20,000 records (10,000 contacts and
// 10,000 events, a quarter of them weekly series in a zone with summer time): every item converted
// to vCard or iCalendar, side by side with the reading of every accessor the converters use on the
// same records, which is the floor. Goal: conversion at most 1.5 times the reading alone
// ("read_ratio" counter). Beside them the floor the HTML-to-text step sets: the same reading plus
// gumbo's parse of every note and description the converters turn into text ("floor_ratio").
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "assets/mime/TextFormatConversions.h"
#include "converters/olk/OLKContactToVCF.h"
#include "core/text/StringConversions.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace {

using namespace olkintp;
using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;
using olkbuild::Id;

// Counts contacts and events separately, so the folder holds twice this many files.
constexpr int kRecordsOfEachKind = 10000;

// Outlook's times here are minutes since 1601, and 134774 is the number of days from 1601-01-01 to
// 1970-01-01. Day 18000 at minute 480 gives (18000 + 134774) * 1440 + 480 = 219995040. The sum is
// made in 64 bits and fits the 32-bit result.
uint32_t Minutes1601(int64_t days1970, int minute)
{
    return static_cast<uint32_t>((days1970 + 134774) * 1440 + minute);
}

void WriteFolder(const std::string& root)
{
    // All records are built with this one value, and the passes below cast to the <1> record
    // types. A record that fails both casts is skipped without an error, adding nothing to the
    // pass's result.
    const int v = 1;
    for (int i = 0; i < kRecordsOfEachKind; ++i) {
        olkbuild::Table c;
        c.entries.push_back({Id(v, 0x03000000, 0x2000), olkbuild::U32(v, static_cast<uint32_t>(i))});
        // The last letter cycles through A to Z, so record 27 is "GivenB".
        c.entries.push_back({Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"Given" + std::u16string(1, u'A' + i % 26))});
        // The comma here and the semicolon in the company are characters that vCard text has to
        // escape.
        c.entries.push_back({Id(v, 0x1F000002, 0x1F02), olkbuild::Wide(v, u"Family, Name")});
        c.entries.push_back({Id(v, 0x1F000014, 0x1F14), olkbuild::Wide(v, u"Company; Ltd")});
        c.entries.push_back({Id(v, 0x1F000007, 0x1F07), olkbuild::Wide(v, u"Oslo")});
        c.entries.push_back({Id(v, 0x1F00001D, 0x1F1D), olkbuild::Wide(v, u"+47 1234 5678")});
        c.entries.push_back({Id(v, 0x1F00004B, 0x1F4B), olkbuild::Wide(v, u"Mon 01-Jan-1990")});
        c.entries.push_back({Id(v, 0x1F0000E5, 0x1FE5), olkbuild::Wide(v, u"AB")});
        // This is the HTML note that ReadAll fetches with tag 0x04 and, when asked, turns into
        // text.
        c.entries.push_back({Id(v, 0x1F000004, 0x1F04), olkbuild::Wide(v, u"<p>Met at the <b>fair</b>.</p>")});
        c.entries.push_back({Id(v, 0x03000064, 0x0364), olkbuild::U32(v, 2)});
        c.entries.push_back({Id(v, 0x030000E4, 0x03E4), olkbuild::U32(v, 0x4)});
        c.entries.push_back({Id(v, 0x1D000066, 0x1D66), olkbuild::Narrow("person@work.example")});
        c.entries.push_back({Id(v, 0x1D000067, 0x1D67), olkbuild::Narrow("person@home.example")});
        olkbuild::WriteFile(root + "/Contacts/c" + std::to_string(i) + ".olk15contact",
                            olkbuild::RecordFile(v, olkbuild::kContact, olkbuild::BuildTable(v, c)));

        olkbuild::Table e;
        // Days since 1970, from 18000 (14 April 2019) to 18999 (7 January 2022), with ten events
        // on each day.
        const int64_t day = 18000 + i % 1000;
        e.entries.push_back({Id(v, 0x03000000, 0x2000), olkbuild::U32(v, static_cast<uint32_t>(i))});
        e.entries.push_back({Id(v, 0x1E000004, 0x1E04), olkbuild::Narrow("uid-" + std::to_string(i))});
        e.entries.push_back({Id(v, 0x1F000002, 0x1F02), olkbuild::Wide(v, u"Review, weekly; all hands")});
        e.entries.push_back({Id(v, 0x1F000004, 0x1F04), olkbuild::Wide(v, u"Room 4")});
        e.entries.push_back({Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"<p>Agenda</p>")});
        // Minutes 480 and 540 of the day put the event from 8:00 to 9:00.
        e.entries.push_back({Id(v, 0x03000013, 0x0313), olkbuild::U32(v, Minutes1601(day, 480))});
        e.entries.push_back({Id(v, 0x03000014, 0x0314), olkbuild::U32(v, Minutes1601(day, 540))});
        e.entries.push_back({Id(v, 0x03000006, 0x0306), olkbuild::U32(v, 15)});
        e.entries.push_back({Id(v, 0x0300001D, 0x031D), olkbuild::U32(v, 2)});
        // The zone name sits in a table of its own, nested as the value of one entry. Berlin keeps
        // summer time, so a series can cross a clock change: event 180 starts on day 18180 and
        // runs to day 18210, past the change of 27 October 2019 (day 18196).
        e.entries.push_back({Id(v, 0x0D000009, 0x0D09),
                             olkbuild::BuildTable(v, {{{0x4346747A, olkbuild::Narrow("Europe/Berlin")}}})});
        // Every fourth event becomes a series, 2,500 in all. It needs both the flag entry and the
        // nested recurrence table, whose last two entries are the event's day and the day 30 days
        // later, both at midnight.
        if (i % 4 == 0) {
            e.entries.push_back({Id(v, 0x0B000003, 0x0B03), olkbuild::U8(1)});
            e.entries.push_back({Id(v, 0x0D000002, 0x0D02),
                                 olkbuild::BuildTable(v, {{{0x02000001, olkbuild::U16(v, 0x200B)},
                                                           {0x03000002, olkbuild::U32(v, 1)},
                                                           {0x03000003, olkbuild::U32(v, 0x2022)},
                                                           {0x03000004, olkbuild::U32(v, 10)},
                                                           {0x03000007, olkbuild::U32(v, 0x2A)},
                                                           {0x0300000F, olkbuild::U32(v, Minutes1601(day, 0))},
                                                           {0x03000010, olkbuild::U32(v, Minutes1601(day + 30, 0))}}})});
        }
        // Each attendee is a complete table, and the list of tables becomes a single entry of the
        // event. Another attendee would be one more element here.
        std::vector<olkbuild::Bytes> attendees;
        olkbuild::Table a;
        a.entries.push_back({Id(v, 0x03000001, 0x0301), olkbuild::U32(v, 0)});
        a.entries.push_back({Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, u"Ann")});
        a.entries.push_back({Id(v, 0x1E000001, 0x1E01), olkbuild::Narrow("ann@example.org")});
        attendees.push_back(olkbuild::BuildTable(v, a));
        e.entries.push_back({Id(v, 0x0D00000B, 0x0D0B), olkbuild::RecordList(v, attendees)});
        olkbuild::WriteFile(root + "/Events/e" + std::to_string(i) + ".olk15event",
                            olkbuild::RecordFile(v, olkbuild::kEvent, olkbuild::BuildTable(v, e)));
    }
}

// Builds the files first and walks them once, so no benchmark pays for listing directories.
// Directory order is unspecified, but keeping the paths gives all passes the same records in the
// same order.
struct ConvertBenchFolder {
    ConvertBenchFolder()
    {
        // The process id keeps runs going at the same time from writing into, or deleting, each
        // other's folder.
        root = (fs::temp_directory_path() / ("velmoor-olk-convert-bench-" + std::to_string(::getpid()))).string();
        WriteFolder(root);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                paths.push_back(DVPlatform::FromHostPath(entry.path().string()));
    }
    ~ConvertBenchFolder() { fs::remove_all(root); }
    std::string root;
    std::vector<std::u16string> paths;
};

ConvertBenchFolder& Folder()
{
    // Built on first use and destroyed at normal process exit, which removes the files. All three
    // benchmarks therefore work on one folder.
    static ConvertBenchFolder folder;
    return folder;
}

// Every accessor the converters use, on every record; with `htmlToText`, the notes and
// descriptions also turned into text as the converters do.
size_t ReadAll(const OLKStore& store, bool htmlToText = false)
{
    // One buffer serves every conversion in the pass, so its capacity is reused instead of being
    // allocated per record.
    std::string text;
    const auto toText = [&](const std::u16string& html) {
        text.clear();
        ConvertHTMLToPlainText(DraveneStringUtilities::UTF16ToUTF8(html), text);
        return text.size();
    };
    // Adds up flags, lengths and counts only so that each call's result is used; the total has no
    // meaning of its own.
    size_t n = 0;
    for (const auto& path : Folder().paths) {
        // Opening the record is part of the floor, since ConvertAll opens each one in the same
        // way. The ratio therefore compares whole passes over the files, not just accessor calls.
        auto record = CreateOLKRecord(path);
        if (auto contact = std::dynamic_pointer_cast<OLKContact<1>>(record)) {
            std::u16string wide;
            // These three loops make 53 calls per contact, while the builder writes only eight
            // wide strings, so looking up absent properties is part of what is measured.
            for (uint32_t tag : {0x01u, 0x02u, 0x6Au, 0x3Fu, 0x40u, 0x3Eu, 0x14u, 0x1Bu, 0x15u, 0x4Bu, 0x04u, 0xE5u,
                                 0xD5u, 0xE6u, 0x4Cu, 0xC8u, 0x49u, 0x4Au, 0x25u})
                n += contact->GetStringProperty(tag, wide);
            for (uint32_t tag = 6; tag <= 0x1A; ++tag)
                n += contact->GetStringProperty(tag, wide);
            for (uint32_t tag : {0x23u, 0x0Bu, 0x0Fu, 0x21u, 0x1Fu, 0x0Cu, 0x1Du, 0x22u, 0x1Eu, 0x5Au, 0x5Bu, 0x5Cu, 0x5Du})
                n += contact->GetStringProperty(tag, wide);
            for (uint32_t kind : {0u, 1u, 2u})
                n += contact->GetEmailAddresses(kind).size();
            n += contact->GetIMAddresses().size() + contact->GetChildren().size() + contact->GetCustomFields().size();
            n += contact->GetCategoryIds().size() + contact->IsContactGroup();
            n += contact->GetPhoto(store) != nullptr;
            // Later calls have reused `wide` since the note was first read, so it has to be
            // fetched again. This variant thus pays for one more property read per contact besides
            // the HTML parse.
            if (htmlToText && contact->GetStringProperty(0x04, wide))
                n += toText(wide);
        } else if (auto event = std::dynamic_pointer_cast<OLKCalenderEvent<1>>(record)) {
            std::u16string wide;
            std::string narrow;
            int64_t time = 0;
            uint32_t value = 0;
            // The order in which these operands are evaluated is unspecified, so `wide` may
            // afterwards hold the subject, the location or the description. That is why the HTML
            // step below reads the description again.
            n += event->GetUID(narrow) + event->GetSubject(wide) + event->GetLocation(wide) + event->GetDescription(wide);
            n += event->GetStartTime(time) + event->GetEndTime(time) + event->GetCreationTime(time) +
                 event->GetLastModifiedTime(time) + event->GetReminderMinutes(value) + event->GetBusyStatus(value);
            n += event->IsAllDayEvent() + event->IsRecurring() + event->IsResponseRequested();
            n += event->GetTimeZoneName(narrow);
            for (const auto& attendee : event->GetAttendees())
                n += OLKAttendeeGetType<1>(*attendee) + OLKAttendeeGetName<1>(*attendee).size() +
                     OLKAttendeeGetAddress<1>(*attendee).size();
            n += event->GetRecurrence() != nullptr;
            if (htmlToText && event->GetDescription(wide))
                n += toText(wide);
        }
    }
    return n;
}

// Mirrors ReadAll's loop over the same paths, so the difference between the two passes is the
// converters' work. Returning the output size keeps that work from being dropped.
size_t ConvertAll(const OLKStore& store)
{
    size_t bytes = 0;
    for (const auto& path : Folder().paths) {
        auto record = CreateOLKRecord(path);
        // A new stream for each record makes its size that record's output alone.
        std::ostringstream out;
        if (auto contact = std::dynamic_pointer_cast<OLKContact<1>>(record)) {
            OLKContactToVCF<1>(0, out, *contact, store, "key");
        } else if (auto event = std::dynamic_pointer_cast<OLKCalenderEvent<1>>(record)) {
            OLKAppointmentToICSConverter<1> converter;
            converter.Convert(out, event, "key");
        }
        bytes += out.str().size();
    }
    return bytes;
}

// Set by the plain reading benchmark and used as divisor by the other two. It stays 0 when that
// benchmark was left out of the run, for example by a filter.
double g_readSeconds = 0;

// Seconds one pass of `pass` takes on the benchmark folder, on average over the iterations.
template <class Pass>
double TimedPasses(benchmark::State& state, Pass&& pass)
{
    DraveneCommon::LogLevel.store(600);
    // The first call of Folder() writes all 20,000 files, so it has to come before the loop, where
    // it is not timed. The store is likewise made once and shared by all iterations.
    const OLKStore store(DVPlatform::FromHostPath(Folder().root), 7);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The pass's return value is consumed here, which is why every pass has to return
        // something that depends on its work.
        benchmark::DoNotOptimize(pass(store));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["records"] = 2 * kRecordsOfEachKind;
    return seconds / static_cast<double>(state.iterations());
}

// Seconds of a pass relative to reading alone: 3 s against 2 s gives 1.5. A result of 0 means that
// there was no reading time to compare with.
double AgainstReading(double seconds)
{
    return g_readSeconds > 0 ? seconds / g_readSeconds : 0;
}

void BM_OLKReadConverterAccessors(benchmark::State& state)
{
    // The lambda is needed because ReadAll's default argument is lost when the function itself is
    // passed on; ConvertAll takes only the store and can be passed directly.
    g_readSeconds = TimedPasses(state, [](const OLKStore& store) { return ReadAll(store); });
}
// Has to stay registered ahead of the two benchmarks below: they run in registration order by
// default and divide by the time this one stores.
BENCHMARK(BM_OLKReadConverterAccessors)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OLKReadAndHTMLToText(benchmark::State& state)
{
    // Shows how much of the conversion ratio the HTML step alone accounts for. With a floor of 1.3
    // and a read_ratio of 1.4, only 0.1 would be left for everything else the converters do.
    state.counters["floor_ratio"] =
        AgainstReading(TimedPasses(state, [](const OLKStore& store) { return ReadAll(store, true); }));
}
BENCHMARK(BM_OLKReadAndHTMLToText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OLKConvertToVCardAndICalendar(benchmark::State& state)
{
    state.counters["read_ratio"] = AgainstReading(TimedPasses(state, ConvertAll));
}
BENCHMARK(BM_OLKConvertToVCardAndICalendar)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // Compares the times of the two named benchmarks, not the read_ratio counter, so both names
    // must match the registered functions and both must have run.
    VelmoorBench::PrintTimeGoal(t, "BM_OLKConvertToVCardAndICalendar", "BM_OLKReadConverterAccessors", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
