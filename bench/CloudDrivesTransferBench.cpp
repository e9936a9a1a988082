// The OneDrive and Dropbox clients against the curl command line, both on one Boost.Beast
// loopback sink over TLS: 256 MiB through a OneDrive upload session in 327,680-byte chunks,
// 256 MiB through Dropbox session appends of 8 MiB, and 256 MiB of ranged downloads of 8 MiB.
// curl sends the same requests (one configuration, one connection). Wall time; goal: at least
// 0.9 x curl's MB/s. The peak resident memory of the process is reported.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchCommands.h"
#include "bench/CloudSinkBeastStandIn.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/onedrive/OneDrive.h"
#include "streams/ContainerData.h"
#include "streams/SubDataReadable.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

using VelmoorBench::CloudSinkBeastStandIn;
using namespace DraveneMIMEEngineCommon;

// The total is exactly 32 pieces, but 819 whole chunks and a tail of 65,536 bytes, so only the
// OneDrive upload ends on a short request.
constexpr uint64_t kTotal = 256u << 20;
constexpr uint64_t kPiece = 8u << 20;
constexpr uint64_t kChunk = OneDrive::kUploadChunkSize;

// Members are destroyed in reverse order: the clients are released before the sink they talk to,
// and the authority with its folder of files goes last.
struct Setup {
    VelmoorTest::TestCertificateAuthority authority;
    std::unique_ptr<CloudSinkBeastStandIn> sink;
    std::shared_ptr<OneDrive> oneDrive;
    std::shared_ptr<DropboxDrive> dropbox;
    std::shared_ptr<DVStringData> source;
};

// Builds the shared setup on the first call and returns the same one afterwards. A failed
// authority leaves a null that is kept too, so every benchmark tests the result before using it.
// That test also comes before the timed loop, which keeps the filling of 256 MiB out of the
// measurements.
Setup* Bench()
{
    static const std::unique_ptr<Setup> setup = [] {
        auto made = std::make_unique<Setup>();
        if (!made->authority.Ok())
            return std::unique_ptr<Setup>();
        // curl checks the server's address against its certificate, so the certificate is issued
        // for the loopback address.
        const auto certificate = made->authority.MakeServerCertificate("sink", "IP:127.0.0.1");
        made->sink = std::make_unique<CloudSinkBeastStandIn>(certificate.certificate.string(), certificate.key.string());
        CurlMultiW::Initialize();
        DVTransfer::SetExtraCABundle(made->authority.CAFile().string());
        OAuthProviderHosts hosts;
        // One sink plays all three hosts; its Answer tells Graph from Dropbox by the request path
        // alone.
        hosts.microsoftGraph = hosts.dropboxAPI = hosts.dropboxContent = made->sink->Base();
        SetOAuthProviderHosts(hosts);
        auto credentials = std::make_shared<CloudDriveCredentials>(std::string());
        credentials->SetAccessToken("bench-token");
        made->oneDrive = std::make_shared<OneDrive>(credentials, "client", "secret", "http://localhost");
        made->dropbox = std::make_shared<DropboxDrive>(credentials, "client", "secret", "http://localhost");
        auto bytes = std::make_shared<std::string>(kTotal, '\0');
        CloudSinkBeastStandIn::FillPattern(bytes->data(), 0, bytes->size());
        // One source object serves every upload, and its read position is shared state: whoever
        // reads from it must seek first.
        made->source = std::make_shared<DVStringData>(bytes);
        return made;
    }();
    return setup.get();
}

// Counts what a download writes.
class CountingSink : public DVDataStreamOut {
public:
    // The empty locks are enough because the only state is one atomic counter.
    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void*, uint64_t count) override
    {
        // Reporting the full count as written tells the caller that nothing was cut short, while
        // the data itself is dropped.
        written += count;
        return count;
    }
    bool Flush_UnLocked() override { return true; }
    std::atomic<uint64_t> written{0};
};

// Bytes first..first+n of the source, from their start (windows share the source's position).
std::shared_ptr<DVDataReadable> Piece(uint64_t first, uint64_t n)
{
    // Since the windows move one common position, only one piece may be in use at a time; the
    // Dropbox loop waits for each append before it asks for the next piece.
    auto piece = std::make_shared<DVSubDataReadable>(Bench()->source, first, n);
    DVDataLock<DVSubDataReadable> hold(piece);
    piece->Seek_UnLocked(0, DVSeekBegin);
    return piece;
}

// The peak is a high-water mark of this whole process, so it never falls from one benchmark to the
// next, and it includes the source buffer and the sink. curl runs as a child process, so its own
// memory is not in the figure shown beside its runs.
void Count(benchmark::State& state)
{
    state.counters["peak_rss_MiB"] = static_cast<double>(VelmoorBench::PeakRSSKilobytes()) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// With -f an HTTP error becomes a non-zero exit status, which TimeCommand reports as a failed run.
// The trailing space lets callers append their arguments.
std::string Curl()
{
    return "curl -sS -f --cacert '" + Bench()->authority.CAFile().string() + "' ";
}

// A file of `n` bytes for curl to send (the sink counts bytes, it does not read them).
std::string PieceFile(const std::string& name, uint64_t n)
{
    const auto path = Bench()->authority.Folder() / name;
    // A file left by an earlier call is reused only if its size matches. The temporary stream
    // closes at the end of its statement, so the file is complete before curl opens it.
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != n) {
        std::string bytes(n, '\0');
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(n));
    }
    return path.string();
}

// Each section of a configuration ("next") starts with curl's defaults: every one names the CA.
void RunCurlConfig(benchmark::State& state, const std::string& name, std::string config)
{
    const std::string authority = "cacert = \"" + Bench()->authority.CAFile().string() + "\"\n";
    // After the insertion the "url = " just found sits at + authority.size(), so the search
    // resumes one character beyond it; resuming any earlier would find the same entry again and
    // never end.
    for (size_t at = config.find("url = "); at != std::string::npos; at = config.find("url = ", at + authority.size() + 1))
        config.insert(at, authority);
    const auto path = Bench()->authority.Folder() / name;
    std::ofstream(path) << config;
    // All sections go to a single curl process, so it can keep its connection between requests.
    // The measured time includes starting curl and reading the configuration.
    VelmoorBench::TimeCommand(state, Curl() + "-K '" + path.string() + "'");
}

void BM_OneDriveChunkedUpload(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    auto folder = std::make_shared<CloudDriveFolder>("root", "root", "", u"/");
    for (auto _ : state) {
        {
            // Each upload reads the source to its end, so a second iteration needs the rewind. The
            // inner braces release the lock before CreateFile receives the source.
            DVDataLock<DVStringData> hold(Bench()->source);
            Bench()->source->Seek_UnLocked(0, DVSeekBegin);
        }
        auto file = Bench()->oneDrive->CreateFile(folder, "bench.bin", "", Bench()->source, nullptr);
        // Broken() is never reset: one piece out of order also fails the upload benchmarks that
        // run later.
        if (!file || file->size != kTotal || Bench()->sink->Broken())
            return state.SkipWithError("upload failed");
    }
    Count(state);
}

void BM_CurlOneDriveChunks(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    const std::string whole = PieceFile("chunk", kChunk);
    // The sink refuses a chunk whose body length differs from its Content-Range, so the last
    // 65,536 bytes need a file of their own.
    const std::string tail = PieceFile("chunk-tail", kTotal % kChunk);
    // The first section opens a session, which sets the sink's received count back to 0; without
    // it the second iteration's chunk at offset 0 would count as out of order.
    std::string config = "url = \"" + Bench()->sink->Base() + "/v1.0/me/drive/items/root:/bench.bin:/createUploadSession\"\n"
                         "request = \"POST\"\ndata = \"{}\"\noutput = \"/dev/null\"\n";
    // The ranges include their last byte: the first is 0-327679 and the final one
    // 268369920-268435455, both of 268435456.
    for (uint64_t first = 0; first < kTotal; first += kChunk) {
        const uint64_t n = std::min(kChunk, kTotal - first);
        // upload-file makes curl send a PUT, as the upload URL expects. Because "next" drops
        // earlier options, output and fail are repeated in every section.
        config += "next\nurl = \"" + Bench()->sink->Base() + "/upload/s1\"\nupload-file = \"" +
                  (n == kChunk ? whole : tail) + "\"\nheader = \"Content-Range: bytes " + std::to_string(first) + "-" +
                  std::to_string(first + n - 1) + "/" + std::to_string(kTotal) + "\"\noutput = \"/dev/null\"\nfail\n";
    }
    RunCurlConfig(state, "onedrive.curl", config);
    // With several transfers curl's exit status follows the last one, so a chunk refused midway
    // shows only here: the chunk after it no longer continues the count and marks the sink broken.
    if (Bench()->sink->Received() != kTotal || Bench()->sink->Broken())
        state.SkipWithError("curl's upload was refused");
    Count(state);
}

void BM_DropboxSessionAppends(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    auto folder = std::make_shared<CloudDriveFolder>("root", "root", "", u"/");
    for (auto _ : state) {
        auto session = Bench()->dropbox->InitializeUpload("", folder, "bench.bin", "application/octet-stream");
        // An empty upload URL is taken as a session that did not start; the appends are then
        // skipped and file stays null.
        bool ok = !session.uploadURL.empty();
        uint64_t offset = 0;
        // The strict comparison leaves the last piece for FinishUpload: 31 appends, then a finish
        // at offset 260,046,848 with the remaining 8 MiB. Waiting on get() keeps the pieces in
        // order, which the sink demands.
        for (; ok && offset + kPiece < kTotal; offset += kPiece)
            ok = Bench()->dropbox->AppendUpload(session, offset, Piece(offset, kPiece), nullptr).get();
        auto file = ok ? Bench()->dropbox->FinishUpload(session, offset, Piece(offset, kTotal - offset), nullptr)
                       : nullptr;
        if (!file || file->size != kTotal || Bench()->sink->Broken())
            return state.SkipWithError(("session failed at " + std::to_string(offset) + (ok ? " finish" : " append") +
                                        (Bench()->sink->Broken() ? " out of order" : ""))
                                           .c_str());
    }
    Count(state);
}

void BM_CurlDropboxAppends(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    const std::string piece = PieceFile("piece", kPiece);
    const std::string base = Bench()->sink->Base();
    std::string config = "url = \"" + base + "/2/files/upload_session/start\"\nrequest = \"POST\"\n"
                         "header = \"Dropbox-API-Arg: {\\\"close\\\": false}\"\noutput = \"/dev/null\"\n";
    // The total is a multiple of the piece size, so one file serves all 32 requests, and the last
    // of them goes to finish instead of append_v2.
    for (uint64_t offset = 0; offset < kTotal; offset += kPiece) {
        const bool last = offset + kPiece >= kTotal;
        // The request is set to POST because upload-file alone would send a PUT. The empty Expect
        // header stops curl from waiting for a 100 Continue before each body. The sink looks for
        // "offset": with the digits straight after the colon, so the JSON must stay without a
        // space there.
        config += "next\nurl = \"" + base + (last ? "/2/files/upload_session/finish" : "/2/files/upload_session/append_v2") +
                  "\"\nrequest = \"POST\"\nupload-file = \"" + piece +
                  "\"\nheader = \"Expect:\"\nheader = \"Content-Type: application/octet-stream\"\nheader = \"Dropbox-API-Arg: "
                  "{\\\"cursor\\\":{\\\"session_id\\\":\\\"s1\\\",\\\"offset\\\":" +
                  std::to_string(offset) + "}}\"\noutput = \"/dev/null\"\nfail\n";
    }
    RunCurlConfig(state, "dropbox.curl", config);
    if (Bench()->sink->Received() != kTotal || Bench()->sink->Broken())
        state.SkipWithError("curl's session was refused");
    Count(state);
}

// Shared by both clients, which offer the same DownloadBytes call. Ranges are fetched one after
// another, as curl does, and both ends are inclusive: the first is 0 to 8,388,607.
template <class Drive>
void RangedDownloads(benchmark::State& state, Drive& drive, const std::string& id)
{
    // The sink's file size starts at 0 and limits every range it serves, so it must be set before
    // the first request.
    Bench()->sink->SetFileSize(kTotal);
    for (auto _ : state) {
        // A new sink for each iteration starts the count at 0, so the check below covers this pass
        // alone.
        auto sink = std::make_shared<CountingSink>();
        for (uint64_t first = 0; first < kTotal; first += kPiece)
            if (!drive.DownloadBytes(id, first, first + kPiece - 1, nullptr, sink).get())
                return state.SkipWithError("download failed");
        if (sink->written != kTotal)
            return state.SkipWithError("short download");
    }
    Count(state);
}

void BM_OneDriveRangedDownloads(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    // The sink answers any GET with the same file, so the id only shapes the request path.
    RangedDownloads(state, *Bench()->oneDrive, "f1");
}

void BM_DropboxRangedDownloads(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    RangedDownloads(state, *Bench()->dropbox, "id:1");
}

void BM_CurlRangedDownloads(benchmark::State& state)
{
    if (!Bench())
        return state.SkipWithError("no certificate authority (openssl missing)");
    Bench()->sink->SetFileSize(kTotal);
    std::string config;
    // There is no session to open here, so the first range is itself the first section and takes
    // no "next" before it.
    for (uint64_t first = 0; first < kTotal; first += kPiece)
        config += std::string(first ? "next\n" : "") + "url = \"" + Bench()->sink->Base() +
                  "/v1.0/me/drive/items/f1/content\"\nheader = \"Authorization: Bearer bench-token\"\nrange = \"" +
                  std::to_string(first) + "-" + std::to_string(first + kPiece - 1) + "\"\noutput = \"/dev/null\"\nfail\n";
    RunCurlConfig(state, "download.curl", config);
    Count(state);
}

// Two iterations move 512 MiB for each benchmark. Real time is used because processor time would
// leave out the waiting on the network.
BENCHMARK(BM_OneDriveChunkedUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// The curl runs need manual time: TimeCommand sets each iteration's time itself, around the
// command alone.
BENCHMARK(BM_CurlOneDriveChunks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_DropboxSessionAppends)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlDropboxAppends)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_OneDriveRangedDownloads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DropboxRangedDownloads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlRangedDownloads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The benchmarks are looked up by name, so renaming a function means changing its string here
    // too.
    VelmoorBench::PrintRateGoal(t, "BM_OneDriveChunkedUpload", "BM_CurlOneDriveChunks", 0.9);
    VelmoorBench::PrintRateGoal(t, "BM_DropboxSessionAppends", "BM_CurlDropboxAppends", 0.9);
    VelmoorBench::PrintRateGoal(t, "BM_OneDriveRangedDownloads", "BM_CurlRangedDownloads", 0.9);
    // Both download goals use the one curl run as their measure, which holds because the sink
    // serves the same bytes on every path.
    VelmoorBench::PrintRateGoal(t, "BM_DropboxRangedDownloads", "BM_CurlRangedDownloads", 0.9);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
