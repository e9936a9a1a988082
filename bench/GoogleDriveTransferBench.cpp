// The cloud data stream through the Google Drive client against the curl command line, both on
// one loopback Drive stand-in over TLS (Boost.Beast): 256 MiB written in 64 KiB calls through a
// resumable session, then read back in 64 KiB calls. curl sends the same session's chunks (the
// ranges the stream sent, one request each on one connection) and the same download. Wall time;
// goal: at least 0.85 x curl's MB/s. The peak resident memory of the process is reported.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchCommands.h"
#include "bench/DriveBeastStandIn.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "streams/fs/CloudData.h"
#include "streams/fs/PathTraits.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

using VelmoorBench::DriveBeastStandIn;

// Sends 256 MiB up and down through the cloud stream and through curl, against one local TLS
// server that all four benchmarks share. The server records the chunk ranges of the stream's
// upload, and the curl upload replays them, so the write benchmark has to run before it. File
// content is a pattern computed from the offset, which lets either end check any piece without
// keeping the whole file. At the end the stream's rates are held against curl's.
constexpr size_t kTotal = 256u << 20;
constexpr size_t kCall = 64u << 10;

// Members are destroyed in reverse order: the drive client goes first, then the server it talks
// to, and last the authority whose files both sides use.
struct Setup {
    VelmoorTest::TestCertificateAuthority authority;
    std::unique_ptr<DriveBeastStandIn> standIn;
    std::shared_ptr<GoogleDrive> drive;
};

// Built on the first call and kept until the program ends. Without a working authority the result
// is null, and it stays null, so a benchmark must test it before using the helpers below, which
// dereference it unchecked.
Setup* Bench()
{
    static const std::unique_ptr<Setup> setup = [] {
        auto made = std::make_unique<Setup>();
        if (!made->authority.Ok())
            return std::unique_ptr<Setup>();
        const auto certificate = made->authority.MakeServerCertificate("drive", "IP:127.0.0.1");
        made->standIn = std::make_unique<DriveBeastStandIn>(certificate.certificate.string(), certificate.key.string());
        CurlMultiW::Initialize();
        // The authority is made for this run and is in no system store, so the client has to be
        // told to accept it.
        DVTransfer::SetExtraCABundle(made->authority.CAFile().string());
        DraveneMIMEEngineCommon::OAuthProviderHosts hosts;
        hosts.googleAPI = made->standIn->Base();
        DraveneMIMEEngineCommon::SetOAuthProviderHosts(hosts);
        auto credentials = std::make_shared<CloudDriveCredentials>(std::string());
        // The same token that the curl commands send in their header.
        credentials->SetAccessToken("bench-token");
        made->drive = std::make_shared<GoogleDrive>(credentials, "client", "secret", "http://localhost");
        return made;
    }();
    return setup.get();
}

DVFileSystem::DVPath BenchPath()
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(Bench()->drive), u"/bench.bin");
}

std::filesystem::path Folder()
{
    return Bench()->authority.Folder();
}

void CountMemory(benchmark::State& state)
{
    // Kilobytes divided by 1024 give MiB.
    state.counters["peak_rss_MiB"] = static_cast<double>(VelmoorBench::PeakRSSKilobytes()) / 1024.0;
    // Each iteration moves the full size, so two iterations count as 512 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_DVCloudDataWrite(benchmark::State& state)
{
    if (!Bench()) {
        state.SkipWithError("no certificate authority (openssl missing)");
        return;
    }
    std::string call(kCall, '\0');
    for (auto _ : state) {
        // Reset in each iteration, so that the size check after the flush speaks for this upload
        // and not for an earlier one.
        Bench()->standIn->SetFileSize(0);
        DraveneMIMEEngineCommon::DVCloudData data(BenchPath());
        // The total is a multiple of the call size, 4,096 calls exactly, so no shorter last call
        // is needed.
        for (size_t done = 0; done < kTotal; done += kCall) {
            DriveBeastStandIn::FillPattern(call.data(), done, kCall);
            data.Write_UnLocked(call.data(), kCall);
        }
        // The flush comes first in the condition because the upload has to be finished before the
        // server's size and content can be judged.
        if (!data.Flush_UnLocked() || Bench()->standIn->Corrupt() || Bench()->standIn->FileSize() != kTotal)
            state.SkipWithError("upload failed or corrupt");
    }
    state.counters["chunks"] = static_cast<double>(Bench()->standIn->Chunks().size());
    CountMemory(state);
}

// The chunks of the stream's last session, as files and one curl configuration.
std::filesystem::path CurlUploadConfig()
{
    const auto chunks = Bench()->standIn->Chunks();
    const auto folder = Folder() / "chunks";
    std::filesystem::create_directories(folder);
    const auto config = Folder() / "upload.curl";
    std::ofstream out(config);
    std::string bytes;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto [first, last] = chunks[i];
        // Ranges include both ends, hence the + 1: bytes 0 to 99 are 100 bytes.
        bytes.resize(last - first + 1);
        DriveBeastStandIn::FillPattern(bytes.data(), first, bytes.size());
        const auto file = folder / std::to_string(i);
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // "next" starts a new request within the same curl process, and options do not carry over
        // it, which is why every block repeats its header, certificate and fail lines.
        if (i > 0)
            out << "next\n";
        // Only the last chunk states the full size, its last offset plus one; the earlier ones
        // send "*" for a total not yet known.
        const std::string total = i + 1 == chunks.size() ? std::to_string(last + 1) : "*";
        out << "url = \"" << Bench()->standIn->Base() << "/upload/drive/v3/files?uploadType=resumable&upload_id=b1\"\n"
            << "upload-file = \"" << file.string() << "\"\n"
            << "header = \"Authorization: Bearer bench-token\"\n"
            << "header = \"Content-Range: bytes " << first << "-" << last << "/" << total << "\"\n"
            << "output = \"/dev/null\"\n"
            << "cacert = \"" << Bench()->authority.CAFile().string() << "\"\n"
            << "fail\n";
    }
    return config;
}

// With -f an HTTP error becomes a nonzero exit status, which is how the callers notice it. The
// trailing space lets them append arguments directly.
std::string Curl()
{
    return "curl -sS -f --cacert '" + Bench()->authority.CAFile().string() + "' ";
}

void BM_CurlSessionUpload(benchmark::State& state)
{
    // The chunk list is empty when a filter left out the write benchmark, and then there is
    // nothing to replay.
    if (!Bench() || Bench()->standIn->Chunks().empty()) {
        state.SkipWithError("run BM_DVCloudDataWrite first");
        return;
    }
    // The chunk files are written before the loop, so preparing them is not timed.
    const auto config = CurlUploadConfig();
    // Opens the session. Its reply is discarded, because the chunk requests use a fixed upload id.
    const std::string start = Curl() + "-o /dev/null -X POST -H 'Authorization: Bearer bench-token' -d '{}' '" +
                              Bench()->standIn->Base() + "/upload/drive/v3/files?uploadType=resumable'";
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const std::string upload = Curl() + "-K '" + config.string() + "'";
        if (std::system(start.c_str()) != 0 || std::system(upload.c_str()) != 0) {
            state.SkipWithError(("curl failed: " + upload).c_str());
            return;
        }
        // The time covers both commands, including the start of each curl process.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    if (Bench()->standIn->Corrupt() || Bench()->standIn->FileSize() != kTotal)
        state.SkipWithError("curl's upload was refused");
    CountMemory(state);
}

void BM_DVCloudDataRead(benchmark::State& state)
{
    if (!Bench()) {
        state.SkipWithError("no certificate authority (openssl missing)");
        return;
    }
    Bench()->standIn->SetFileSize(kTotal);
    std::string call(kCall, '\0');
    std::string expected(kCall, '\0');
    for (auto _ : state) {
        DraveneMIMEEngineCommon::DVCloudData data(BenchPath());
        size_t total = 0;
        // A read may return less than was asked for, so the expected bytes are computed for the
        // running offset and the length actually received. Zero ends the loop, and the total then
        // tells a complete file from a short one.
        while (const uint64_t got = data.Read_UnLocked(call.data(), kCall)) {
            DriveBeastStandIn::FillPattern(expected.data(), total, got);
            if (std::memcmp(call.data(), expected.data(), got) != 0) {
                state.SkipWithError("wrong bytes");
                return;
            }
            total += got;
        }
        if (total != kTotal)
            state.SkipWithError("short read");
    }
    CountMemory(state);
}

void BM_CurlDownload(benchmark::State& state)
{
    if (!Bench()) {
        state.SkipWithError("no certificate authority (openssl missing)");
        return;
    }
    // Sets the size again so that this benchmark also works when it is run alone.
    Bench()->standIn->SetFileSize(kTotal);
    VelmoorBench::TimeCommand(state, Curl() + "-o /dev/null -H 'Authorization: Bearer bench-token' '" +
                                         Bench()->standIn->Base() + "/drive/v3/files/f1?alt=media'");
    CountMemory(state);
}

// The order of these lines is the order of the runs, and it puts the stream's upload before
// curl's. The curl sides report their time by hand, as their work happens in child processes.
BENCHMARK(BM_DVCloudDataWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlSessionUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_DVCloudDataRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The rate ratio is curl's time over ours. If curl takes 1.00 s, our 1.10 s gives 0.91 and
    // meets the goal, while 1.25 s gives 0.80 and misses it.
    VelmoorBench::PrintRateGoal(t, "BM_DVCloudDataWrite", "BM_CurlSessionUpload", 0.85);
    VelmoorBench::PrintRateGoal(t, "BM_DVCloudDataRead", "BM_CurlDownload", 0.85);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
