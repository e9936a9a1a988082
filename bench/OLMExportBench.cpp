// One Outlook for Mac message whose XML entry is 100 MiB (its plain body; no Message-ID, so one is
// made from the body) exported as an EML export and an MBOX export take it: the entry read whole
// and parsed, the asset's EML form written into a file, its MBOX form into a file stream and
// through an MBOX store's folder (as "Export Data" into MBOX files appends its items). Each run
// reports the peak resident size of the process and that peak over the entry's size; the goal is
// a peak under twice the entry. The entry is stored, as Outlook for Mac writes its archives, and
// once deflated. The archives are made in a temporary folder.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/OLMLargeMessage.h"
#include "bench/PeakResident.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMAssets.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "streams/FileData.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr uint64_t kBodyBytes = uint64_t(100) << 20;

const std::string kFields =
    "<OPFMessageCopySubject>large</OPFMessageCopySubject>"
    "<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
    "<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"ann@example.org\" "
    "OPFContactEmailAddressName=\"Ann\"/></OPFMessageCopyFromAddresses>";

// Arg 0: EML, 1: MBOX, 2: through an MBOX store. The second argument: 0 stored, 1 deflated.
void BM_OLMExport100MiBEntry(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    RegisterOLMConverters();
    const bool mbox = state.range(0) >= 1;
    const bool store = state.range(0) == 2;
    VelmoorTest::TempDir dir;
    const std::filesystem::path path = dir / "large.olm";
    if (!VelmoorBench::WriteLargeMessageArchive(path, kBodyBytes, state.range(1) == 1, kFields)) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    auto proxy = std::make_shared<OLMFileProxy>(DVPlatform::FromHostPath(path.string()));
    OLMArchiveEntryInfo entry;
    if (!proxy->Open() || !proxy->GetNextEntry(entry)) {
        state.SkipWithError("the archive could not be opened");
        return;
    }
    const std::filesystem::path output = store ? dir / "Export" / "Export.mbox" : dir / (mbox ? "out.mbox" : "out.eml");
    std::shared_ptr<IAssetFolderMutable> folder;
    auto mboxStore = std::make_shared<MBOXAssetStore>(DVPlatform::FromHostPath((dir / "Export").string()), u"", u"", 6);
    if (store && (mboxStore->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0 ||
                  mboxStore->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, folder) != 0 || !folder)) {
        state.SkipWithError("the MBOX store could not be made");
        return;
    }
    uint64_t outputBytes = 0;
    VelmoorBench::ResetPeakResident();
    const double before = VelmoorBench::PeakResidentBytes();
    for (auto _ : state) {
        if (!store)
            std::filesystem::remove(output);
        std::vector<uint8_t> bytes;
        if (!proxy->ReadEntry(entry.locator, bytes, OLMFileProxy::kMaxItemEntryBytes)) {
            state.SkipWithError("the entry could not be read");
            return;
        }
        auto asset = std::make_shared<OLMEmailAsset>(std::make_shared<OLMEmailMessage>(std::move(bytes), nullptr), proxy);
        int converted = 2;
        if (store) {
            converted = folder->UpdateAsset(asset, nullptr, nullptr, nullptr, "").status;
        } else if (mbox) {
            std::ofstream out(output, std::ios::binary);
            converted = asset->ConvertToMBOX(out, nullptr, nullptr);
        } else {
            converted = asset->ConvertToEML(
                std::make_shared<DVFileData>(DVPlatform::FromHostPath(output.string()), 1), nullptr, nullptr);
        }
        if (converted != 0) {
            state.SkipWithError("the message could not be exported");
            return;
        }
        outputBytes = std::filesystem::file_size(output);
    }
    const double peak = VelmoorBench::PeakResidentBytes();
    state.counters["entry_bytes"] = static_cast<double>(entry.size);
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
    state.counters["rss_before_bytes"] = before;
    state.counters["peak_rss_bytes"] = peak;
    // The whole process's peak, the program's own memory included, over the entry's size.
    state.counters["peak_over_entry"] = peak / static_cast<double>(entry.size);
}

BENCHMARK(BM_OLMExport100MiBEntry)
    ->ArgNames({"form", "deflated"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // Each form, from the stored and from the deflated entry.
    for (const char* run : {"form:0/deflated:0", "form:1/deflated:0", "form:2/deflated:0", "form:0/deflated:1",
                            "form:1/deflated:1"})
        VelmoorBench::PrintCounterGoal(t, ("BM_OLMExport100MiBEntry/" + std::string(run)).c_str(), "peak_over_entry", 2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
