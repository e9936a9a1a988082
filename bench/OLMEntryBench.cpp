// One message entry of an Outlook for Mac archive read whole and parsed, as the archive's message
// walk does: an entry of 200 MiB (under the cap on an item's XML), read with its peak resident
// size reported beside the entry's own, and an entry that inflates to 1 GiB, which is refused
// unread. The archives are made in a temporary folder with minizip.
#include <benchmark/benchmark.h>
#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// A message whose plain body is `bodyBytes` of numbered lines: they deflate some ten times, well
// within the reader's ratio bound.
bool WriteArchive(const std::filesystem::path& path, uint64_t bodyBytes)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    zip_fileinfo info {};
    if (zipOpenNewFileInZip64(zip, "Local/com.microsoft.__Messages/Inbox/message_00000.xml", &info, nullptr, 0,
                              nullptr, 0, nullptr, Z_DEFLATED, 1, 1) != ZIP_OK) {
        zipClose(zip, nullptr);
        return false;
    }
    const std::string head = "<emails><email><OPFMessageCopySubject>large</OPFMessageCopySubject><OPFMessageCopyBody>";
    const std::string tail = "</OPFMessageCopyBody></email></emails>";
    bool written = zipWriteInFileInZip(zip, head.data(), static_cast<unsigned>(head.size())) == ZIP_OK;
    std::string piece;
    uint64_t line = 0;
    for (uint64_t done = 0; written && done < bodyBytes;) {
        piece.clear();
        while (piece.size() < (1u << 20)) {
            char text[64];
            const int n = std::snprintf(text, sizeof text, "line %010llu of a long message body\n",
                                        static_cast<unsigned long long>(line++ * 2654435761ull % 10000000000ull));
            piece.append(text, static_cast<size_t>(n));
        }
        piece.resize(static_cast<size_t>(std::min<uint64_t>(piece.size(), bodyBytes - done)));
        written = zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())) == ZIP_OK;
        done += piece.size();
    }
    written = written && zipWriteInFileInZip(zip, tail.data(), static_cast<unsigned>(tail.size())) == ZIP_OK;
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

void ReadMessageEntry(benchmark::State& state, uint64_t bodyBytes)
{
    DraveneCommon::LogLevel = 1000;
    VelmoorTest::TempDir dir;
    const std::filesystem::path path = dir / "large.olm";
    if (!WriteArchive(path, bodyBytes)) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    OLMFileProxy proxy(DVPlatform::FromHostPath(path.string()));
    OLMArchiveEntryInfo entry;
    if (!proxy.Open() || !proxy.GetNextEntry(entry)) {
        state.SkipWithError("the archive could not be opened");
        return;
    }
    VelmoorBench::ResetPeakResident();
    size_t body = 0;
    bool refused = false;
    double parsedPeak = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!proxy.ReadEntry(entry.locator, bytes, OLMFileProxy::kMaxItemEntryBytes)) {
            refused = proxy.EntryWasTooLarge();
            continue;
        }
        OLMEmailMessage message(std::move(bytes), nullptr);
        parsedPeak = VelmoorBench::PeakResidentBytes();
        std::string text;
        message.GetPlainBody(text);
        body = text.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["entry_bytes"] = static_cast<double>(entry.size);
    state.counters["body_bytes"] = static_cast<double>(body);
    state.counters["refused"] = refused ? 1 : 0;
    // Read and parsed; then with the body taken out as a conversion takes it (a copy of its own).
    state.counters["parsed_peak_rss_bytes"] = parsedPeak;
    state.counters["peak_rss_bytes"] = VelmoorBench::PeakResidentBytes();
}

void BM_OLMMessageEntry200MiB(benchmark::State& state)
{
    ReadMessageEntry(state, uint64_t(200) << 20);
}

void BM_OLMMessageEntry1GiB(benchmark::State& state)
{
    ReadMessageEntry(state, uint64_t(1) << 30);
}

BENCHMARK(BM_OLMMessageEntry200MiB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OLMMessageEntry1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
