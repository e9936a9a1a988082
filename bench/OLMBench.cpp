// An Outlook for Mac archive of 20,000 deflated messages (in 20 mail folders): the archive store
// opened, every mail folder walked, every message read from the archive and parsed (its subject
// read), against Python's zipfile reading every entry and xml.etree.ElementTree parsing it.
// Goals: at least twice the Python rate, and peak memory independent of the archive's size
// (VELMOOR_BENCH_OLM_MESSAGES=100000 compares it on a five times larger archive).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMArchiveStore.h"
#include "sources/olm/OLMAssets.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorBench::PeakRSSKilobytes;
using VelmoorBench::TimeCommand;
namespace fs = std::filesystem;

int MessageCount()
{
    const char* wanted = std::getenv("VELMOOR_BENCH_OLM_MESSAGES");
    return wanted ? std::atoi(wanted) : 20000;
}

fs::path Archive()
{
    static const fs::path archive = [] {
        char name[] = "/tmp/velmoor-bench-olm-XXXXXX";
        const char* made = ::mkdtemp(name);
        const fs::path path = fs::path(made != nullptr ? made : "/tmp") / "bench.olm";
        const std::string program =
            "import sys, zipfile\n"
            "n = int(sys.argv[2])\n"
            "body = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. ' * 40\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for i in range(n):\n"
            "        xml = ('<?xml version=\"1.0\" encoding=\"UTF-8\"?><emails><email>'\n"
            "               '<OPFMessageCopySubject>Message %d</OPFMessageCopySubject>'\n"
            "               '<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>'\n"
            "               '<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"a@x\"/>'\n"
            "               '</OPFMessageCopyFromAddresses><OPFMessageCopyBody>%s</OPFMessageCopyBody>'\n"
            "               '</email></emails>') % (i, body)\n"
            "        z.writestr('Accounts/me/com.microsoft.__Messages/F%02d/m%06d.xml' % (i % 20, i), xml)\n";
        std::ofstream(path.parent_path() / "make.py") << program;
        const std::string command = "/usr/bin/python3 " + (path.parent_path() / "make.py").string() + " " +
                                    path.string() + " " + std::to_string(MessageCount());
        if (std::system(command.c_str()) != 0)
            return fs::path();
        std::ofstream(path.parent_path() / "read.py")
            << "import sys, zipfile, xml.etree.ElementTree as ET\n"
               "n = 0\n"
               "with zipfile.ZipFile(sys.argv[1]) as z:\n"
               "    for info in z.infolist():\n"
               "        root = ET.fromstring(z.read(info))\n"
               "        if root.find('email/OPFMessageCopySubject') is not None:\n"
               "            n += 1\n"
               "assert n == int(sys.argv[2])\n";
        return path;
    }();
    return archive;
}

void BM_OLMArchiveMessages(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path archive = Archive();
    if (archive.empty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    int64_t items = 0;
    for (auto _ : state) {
        auto store = std::make_shared<OLMArchiveStore>(DVPlatform::FromHostPath(archive.string()), u"", u"");
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
            state.SkipWithError("the store did not open");
            return;
        }
        std::function<void(const std::shared_ptr<IAssetFolder>&)> walk = [&](const std::shared_ptr<IAssetFolder>& f) {
            if (auto it = f->GetAssetIterator(0, nullptr, nullptr, nullptr); it && it->Initialize() == 0) {
                for (; it->IsValid(); it->Increment()) {
                    auto asset = std::dynamic_pointer_cast<IEmailAsset>(it->Dereference()->GetAsset());
                    benchmark::DoNotOptimize(asset->GetSubject());
                    ++items;
                }
            }
            for (const auto& child : f->GetSubFolders())
                walk(child);
        };
        walk(store->GetRootFolder(0));
    }
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRSSKilobytes()) / 1024.0;
}
BENCHMARK(BM_OLMArchiveMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The entry access and the item model alone: every entry read and parsed, its subject read.
void BM_OLMReadAndParseOnly(benchmark::State& state)
{
    const fs::path archive = Archive();
    int64_t items = 0;
    for (auto _ : state) {
        OLMFileProxy proxy(DVPlatform::FromHostPath(archive.string()));
        if (!proxy.Open()) {
            state.SkipWithError("the archive did not open");
            return;
        }
        std::vector<OLMArchiveEntryInfo> entries;
        OLMArchiveEntryInfo info;
        proxy.ResetEnumeration();
        while (proxy.GetNextEntry(info))
            entries.push_back(info);
        std::vector<uint8_t> bytes;
        for (const auto& entry : entries) {
            bytes.clear();
            proxy.ReadEntry(entry.locator, bytes);
            if (state.range(0) != 0) {
                OLMEmailMessage message(bytes.data(), bytes.size(), nullptr);
                std::u16string subject;
                message.GetWString(0x0037001F, subject);
                benchmark::DoNotOptimize(subject);
            }
            ++items;
        }
    }
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OLMReadAndParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An archive whose one contact list lies as deep below an account as entry names allow (500 plain
// folders; the tenth of it beside): opening builds the whole chain, and every folder's id derives
// from the names above it, so the time must grow with the depth, not its square or cube.
fs::path DeepArchive(int levels)
{
    char name[] = "/tmp/velmoor-bench-olmdeep-XXXXXX";
    const char* made = ::mkdtemp(name);
    const fs::path path = fs::path(made != nullptr ? made : "/tmp") / ("deep" + std::to_string(levels) + ".olm");
    const std::string command = "/usr/bin/python3 -c \"import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                "z.writestr('Accounts/me/' + 'd/' * int(sys.argv[2]) + 'Contacts.xml', "
                                "'<contacts><contact/></contacts>')\n"
                                "z.close()\" " +
                                path.string() + " " + std::to_string(levels);
    return std::system(command.c_str()) == 0 ? path : fs::path();
}

void BM_OLMDeepFolderChain(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path archive = DeepArchive(static_cast<int>(state.range(0)));
    if (archive.empty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    for (auto _ : state) {
        auto store = std::make_shared<OLMArchiveStore>(DVPlatform::FromHostPath(archive.string()), u"", u"");
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
            state.SkipWithError("the store did not open");
            return;
        }
        benchmark::DoNotOptimize(store->GetRootFolder(0));
    }
}
BENCHMARK(BM_OLMDeepFolderChain)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PythonZipfileElementTree(benchmark::State& state)
{
    const fs::path archive = Archive();
    if (archive.empty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    TimeCommand(state, "/usr/bin/python3 " + (archive.parent_path() / "read.py").string() + " " + archive.string() +
                           " " + std::to_string(MessageCount()));
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(MessageCount()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PythonZipfileElementTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_OLMArchiveMessages", "BM_PythonZipfileElementTree", 2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
