// A generated archive (tests/sources/olm/make_olm_fixtures.py "pim") of 10,002 contacts and
// 10,010 appointments (the rich fixture items, then plain ones; every fourth a weekly series),
// side by side in one run: the contact and calendar lists read from the archive and parsed with
// every item's display name or summary read (the floor, as OLMBench reads and parses its
// messages), against the same read with every contact converted to a vCard and every appointment
// to iCalendar. Goal: the conversion run within 1.5 times the read alone. The cards and events go
// into one reused output stream, as a backup writes its items into its own stream: a new
// ostringstream per item is the standard library's set-up of a locale, not the conversion.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "converters/olm/OLMAppointmentToICSConverter.h"
#include "converters/olm/OLMContactToVCFConverter.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMContact.h"
#include "sources/olm/OLMFileProxy.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

constexpr int kPlainItems = 10000;

fs::path Archive()
{
    static const fs::path archive = [] {
        char name[] = "/tmp/velmoor-bench-olmconvert-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            return fs::path();
        const fs::path path = fs::path(made) / "pim.olm";
        // The archive is made anew by every run; its folder goes when the run ends.
        static const fs::path folder = made;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        const std::string command = "/usr/bin/python3 '" VELMOOR_OLM_FIXTURE_SCRIPT "' pim '" + path.string() + "' " +
                                    std::to_string(kPlainItems);
        return std::system(command.c_str()) == 0 ? path : fs::path();
    }();
    return archive;
}

// Arg 0: read only (the floor); 1: every item converted.
void BM_OLMContactsAndEvents(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path archive = Archive();
    if (archive.empty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    const bool convert = state.range(0) != 0;
    int64_t items = 0;
    std::ostringstream out;
    for (auto _ : state) {
        OLMFileProxy proxy(DVPlatform::FromHostPath(archive.string()));
        if (!proxy.Open()) {
            state.SkipWithError("the archive did not open");
            return;
        }
        std::vector<OLMArchiveEntryInfo> lists;
        OLMArchiveEntryInfo info;
        proxy.ResetEnumeration();
        while (proxy.GetNextEntry(info))
            if (info.name.size() > 4 && info.name.compare(info.name.size() - 4, 4, ".xml") == 0 &&
                info.name.find("com.microsoft.__Messages") == std::string::npos)
                lists.push_back(info);
        std::vector<uint8_t> bytes;
        for (const auto& entry : lists) {
            bytes.clear();
            proxy.ReadEntry(entry.locator, bytes);
            auto document = std::make_shared<pugi::xml_document>();
            LoadOLMDocument(*document, bytes.data(), bytes.size());
            for (pugi::xml_node node = document->child("contacts").first_child(); node; node = node.next_sibling()) {
                OLMContact contact(node, document);
                if (convert) {
                    out.str(std::string());
                    OLMContactToVCFConverter(3).Convert(out, contact, nullptr, nullptr);
                    benchmark::DoNotOptimize(out);
                } else {
                    std::u16string name;
                    contact.GetWString(0x3001001F, name);
                    benchmark::DoNotOptimize(name);
                }
                ++items;
            }
            for (pugi::xml_node node = document->child("appointments").first_child(); node;
                 node = node.next_sibling()) {
                OLMAppointment appointment(node, document);
                if (convert) {
                    out.str(std::string());
                    OLMAppointmentToICSConverter().Convert(out, appointment, nullptr, nullptr);
                    benchmark::DoNotOptimize(out);
                } else {
                    std::u16string summary;
                    appointment.GetWString(0x0037001F, summary);
                    benchmark::DoNotOptimize(summary);
                }
                ++items;
            }
        }
    }
    state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
}
// The median of seven runs of each arm: a process's first run pays for its first allocations of
// the documents' size and for loading the image plug-ins the photos need, and a single run made the
// read look slower than it is beside the conversion that came after it.
BENCHMARK(BM_OLMContactsAndEvents)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_OLMContactsAndEvents/1", "BM_OLMContactsAndEvents/0", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
