// The vCard and iCalendar folder stores side by side with Python's vobject and icalendar modules
// on the same generated files:
// - 10,000 .vcf files in 20 directories: the store opened, every folder walked, every contact
//   read (its vCard text) against vobject reading every file and each card's FN;
// - one .ics file of 5,000 events (every tenth recurring with an exception, two time zones):
//   every event listed as an item with its display name and iCalendar text, against icalendar
//   parsing the file and reading each event's SUMMARY.
// Goals: at least 5 times the Python rate on both rows, and peak memory flat (the ICS row's peak
// RSS stays far below a multiple of the file; VELMOOR_BENCH_ICS_EVENTS=50000 compares it on a
// ten times larger file).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/VCFAssetStore.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorBench::PeakRSSKilobytes;
using VelmoorBench::TimeCommand;
namespace fs = std::filesystem;

// Generated files are read back through the program's stores and by Python scripts, and the item
// rates of the two are compared. Each fixture is a function-local static, built by the first
// benchmark that asks for it, before its timed loop; later ones share the same files. The two
// store benchmarks open a new store in every iteration, turn the items into text and compare their
// number with what the generator wrote. The scripts run as separate commands under TimeCommand.
const char* const kNames[] = {"Anna", "Bernd", "Chloé", "Dmitri", "Eva", "Farid", "Greta", "Hiro", "Ines", "Jörg"};

fs::path WorkFolder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/velmoor-bench-filestores-XXXXXX";
        // mkdtemp replaces the six X in place, hence the writable array, and returns null on
        // failure; the fixtures then go directly under /tmp.
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

constexpr int kContacts = 10000;

const fs::path& ContactTree()
{
    static const fs::path root = [] {
        const fs::path tree = WorkFolder() / "contacts";
        // The fixed seed and the plain modulo give the same names in every run, so results of
        // different runs rest on the same data.
        std::mt19937 random(3);
        for (int n = 0; n < kContacts; ++n) {
            // Contacts are dealt out in turn, 500 to a folder: number 45 goes to Group5 as 45.vcf.
            const fs::path folder = tree / ("Group" + std::to_string(n % 20));
            fs::create_directories(folder);
            const std::string given = kNames[random() % 10];
            const std::string family = kNames[random() % 10] + std::string("son");
            // The temporary stream closes the file at the end of the statement. In NOTE, the first
            // space after the line break marks the folded line and the second belongs to the text,
            // so it reads "folded by writers".
            std::ofstream(folder / (std::to_string(n) + ".vcf"), std::ios::binary)
                << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" << family << ";" << given << ";;;\r\nFN:" << given << " "
                << family << "\r\nORG:Example " << n % 37 << "\r\nTEL;TYPE=WORK:+49 30 " << 1000000 + n
                << "\r\nEMAIL;TYPE=INTERNET:" << given << "." << n << "@example.com\r\nADR;TYPE=WORK:;;Street "
                << n % 200 << ";Berlin;;10115;Germany\r\nNOTE:A note about contact number " << n
                << " that is long enough to be folded by\r\n  writers that fold at 75 octets.\r\nEND:VCARD\r\n";
        }
        return tree;
    }();
    return root;
}

int EventCount()
{
    // atoi gives 0 for text that does not start with a number, so such values, zero and negatives
    // fall back to 5000.
    const char* text = std::getenv("VELMOOR_BENCH_ICS_EVENTS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 5000;
}

// items counts events as the store is expected to list them, without the exceptions, while bytes
// is the size of the whole file. With the default 5,000 events the file holds 5,500 VEVENT blocks,
// but items is 5,000.
struct CalendarFixture {
    fs::path path;
    uint64_t bytes = 0;
    int items = 0;
};

const CalendarFixture& CalendarFile()
{
    static const CalendarFixture fixture = [] {
        CalendarFixture made;
        // The calendar gets a folder of its own because the store is opened on the folder, not on
        // the file.
        made.path = WorkFolder() / "calendar" / "events.ics";
        fs::create_directories(made.path.parent_path());
        std::ofstream out(made.path, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//x\r\n";
        for (const char* zone : {"Europe/Berlin", "America/New_York"})
            out << "BEGIN:VTIMEZONE\r\nTZID:" << zone << "\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                << "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        const int events = EventCount();
        for (int n = 0; n < events; ++n) {
            const char* zone = n % 2 ? "Europe/Berlin" : "America/New_York";
            // Multiples of ten are even, so every recurring event is in America/New_York.
            const bool recurring = n % 10 == 0;
            // Month and day are built from n so that every date is valid: months 10 to 12, days 10
            // to 18. For n = 5 the start is 20241215T100000.
            out << "BEGIN:VEVENT\r\nUID:event-" << n << "@example.com\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:"
                << kNames[n % 10] << " meeting " << n << "\r\nDTSTART;TZID=" << zone << ":2024" << (10 + n % 3)
                << "1" << n % 9 << "T100000\r\nDTEND;TZID=" << zone << ":2024" << (10 + n % 3) << "1" << n % 9
                << "T110000\r\nLOCATION:Room " << n % 40 << "\r\nORGANIZER;CN=" << kNames[n % 10]
                << ":mailto:o" << n % 10 << "@example.com\r\n"
                << (recurring ? "RRULE:FREQ=WEEKLY;COUNT=10\r\n" : "")
                << "DESCRIPTION:Agenda for meeting " << n << ": review\\, plan\\, and decide.\r\n"
                << "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                << "END:VEVENT\r\n";
            // The shared UID and the RECURRENCE-ID make this block an exception to the series
            // above and not another event, so it adds nothing to items.
            if (recurring)
                out << "BEGIN:VEVENT\r\nUID:event-" << n << "@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
                    << "RECURRENCE-ID;TZID=" << zone << ":20241018T100000\r\nSUMMARY:Moved " << n
                    << "\r\nDTSTART;TZID=" << zone << ":20241018T120000\r\nEND:VEVENT\r\n";
            ++made.items;
        }
        out << "END:VCALENDAR\r\n";
        // Closing writes out what is still buffered; file_size could otherwise miss the end of the
        // file.
        out.close();
        made.bytes = fs::file_size(made.path);
        return made;
    }();
    return fixture;
}



// Takes the items of one iteration and is called after the loop. kIsRate divides the total by the
// measured time: 10,000 contacts in 3 iterations taking 2 s give 15,000 items/s.
void ItemRate(benchmark::State& state, int64_t items)
{
    state.counters["items/s"] =
        benchmark::Counter(static_cast<double>(items) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_VCFTreeOurs(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path& tree = ContactTree();
    int64_t count = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        auto store = std::make_shared<VCFAssetStore>(DVPlatform::FromHostPath(tree.string()),
                                                     DVPlatform::FromHostPath(tree.string()), u"", 0, false, u"");
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        // count restarts while checksum runs on, so the check after the loop compares the last
        // iteration.
        count = 0;
        for (const auto& folder : store->GetAllFolders()) {
            auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
            items->Initialize();
            for (; items->IsValid(); items->Increment()) {
                auto contact = std::dynamic_pointer_cast<IContactAsset>(items->Dereference()->GetAsset());
                std::ostringstream text;
                contact->ConvertToVCF(text, 0, nullptr, nullptr);
                checksum += static_cast<int64_t>(text.view().size());
                ++count;
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    // Contacts left out would make the rate look better than it is, so a wrong count makes the run
    // an error.
    if (count != kContacts)
        state.SkipWithError("contact count differs from the generator's");
    ItemRate(state, count);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRSSKilobytes()) / 1024.0;
}

void BM_VCFTreePython(benchmark::State& state)
{
    const fs::path& tree = ContactTree();
    // The shell takes the script in single quotes, so the Python strings use double ones; the
    // tree's path follows as sys.argv[1]. The spaces after the line breaks are Python's
    // indentation.
    TimeCommand(state,
                "/usr/bin/python3 -c 'import os,sys,vobject\nt=0\n"
                "for d,_,fs in os.walk(sys.argv[1]):\n"
                " for f in fs:\n"
                "  if f.lower().endswith(\".vcf\"):\n"
                "   for c in vobject.readComponents(open(os.path.join(d,f),encoding=\"utf-8\").read()):\n"
                "    t+=len(c.fn.value)' " +
                    tree.string());
    ItemRate(state, kContacts);
}

void BM_ICSFileOurs(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const auto& fixture = CalendarFile();
    const std::u16string folder = DVPlatform::FromHostPath(fixture.path.parent_path().string());
    int64_t count = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        auto store = std::make_shared<ICSAssetStore>(folder, folder, u"", false, u"", false);
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        auto items = store->GetRootFolder(0)->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        items->Initialize();
        count = 0;
        for (; items->IsValid(); items->Increment()) {
            auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(items->Dereference()->GetAsset());
            std::ostringstream text;
            event->ConvertToICS(text, 0, false, nullptr, nullptr);
            checksum += static_cast<int64_t>(text.view().size() + event->GetDisplayName().size());
            ++count;
        }
    }
    benchmark::DoNotOptimize(checksum);
    if (count != fixture.items)
        state.SkipWithError("event count differs from the generator's");
    state.SetBytesProcessed(static_cast<int64_t>(fixture.bytes) * state.iterations());
    ItemRate(state, count);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRSSKilobytes()) / 1024.0;
}

void BM_ICSFilePython(benchmark::State& state)
{
    const auto& fixture = CalendarFile();
    // walk visits the exceptions as well, 5,500 blocks by default, while the rate below counts
    // fixture.items, the same unit as the store's row.
    TimeCommand(state,
                "/usr/bin/python3 -c 'import sys,icalendar\nt=0\n"
                "c=icalendar.Calendar.from_ical(open(sys.argv[1],\"rb\").read())\n"
                "for e in c.walk(\"VEVENT\"):\n"
                " t+=len(str(e.get(\"summary\")))' " +
                    fixture.path.string());
    state.SetBytesProcessed(static_cast<int64_t>(fixture.bytes) * state.iterations());
    ItemRate(state, fixture.items);
}

}  // namespace

BENCHMARK(BM_VCFTreeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
// The work happens in a child process, so UseManualTime takes the time from TimeCommand; one
// iteration can stand against three because the goals compare rates.
BENCHMARK(BM_VCFTreePython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ICSFileOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ICSFilePython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_VCFTreeOurs", "BM_VCFTreePython", 5);
    VelmoorBench::PrintRateGoal(t, "BM_ICSFileOurs", "BM_ICSFilePython", 5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
