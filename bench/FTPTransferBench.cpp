// The FTP data stream against curl with the same vsftpd on loopback (TLS required on both):
// 256 MiB written and read in 64 KiB calls, measured in wall time (curl runs as its own
// process). Goal: at least 0.8 x curl's throughput.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloud/ftp/FTPServerDrive.h"
#include "streams/fs/RemoteFileData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/cloud/ftp/VsftpdServer.h"

namespace {

// Pairs of benchmarks move the same number of bytes to and from one local server, once through the
// program's own data stream and once through a curl command. The server starts on the first call
// of Server(), and the other helpers dereference its result, so each benchmark tests it for null
// before anything else. Files are placed and removed directly in the server's folder on disk,
// while the transfers address them under /pub. PrintGoals then compares the two rates of each
// direction.
constexpr size_t kTotal = 256u << 20;
// The loops count in whole chunks, here 4,096 of them, so kTotal must stay a multiple of kChunk:
// otherwise the last chunk overshoots and the read benchmark's byte count no longer matches.
constexpr size_t kChunk = 64u << 10;

// Ends with the program, which stops the servers and removes their folder with its large files.
VelmoorTest::VsftpdServer* Server()
{
    static const std::unique_ptr<VelmoorTest::VsftpdServer> server =
        VelmoorTest::VsftpdServer::Available() ? std::make_unique<VelmoorTest::VsftpdServer>() : nullptr;
    return server && server->Ok() ? server.get() : nullptr;
}

std::string URL(const std::string& name)
{
    return "ftp://127.0.0.1:" + std::to_string(Server()->ExplicitPort()) + "/pub/" + name;
}

// The local side of curl's transfers, in the server's folder so that it goes with it.
std::filesystem::path LocalFile()
{
    static const std::filesystem::path path = [] {
        const auto file = Server()->Root().parent_path() / "local.bin";
        // The stream is closed when the lambda ends, so the file is complete before any caller
        // gets the path.
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(kChunk, 'v');
        for (size_t done = 0; done < kTotal; done += kChunk)
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return file;
    }();
    return path;
}

std::shared_ptr<FTPServerDrive> Drive()
{
    CurlMultiW::Initialize();
    DVTransfer::SetExtraCABundle(Server()->CAFile().string());
    return std::make_shared<FTPServerDrive>("127.0.0.1", Server()->ExplicitPort(), FTPRequireTLS, "", "",
                                            "orvane.velmoor.ftplogin");
}

int Curl(const std::string& arguments)
{
    // The shell splits this command, so callers put paths and URLs in single quotes. --ssl-reqd
    // and --cacert match the drive's FTPRequireTLS and CA bundle.
    const std::string command = "curl -s --ssl-reqd --cacert '" + Server()->CAFile().string() + "' " + arguments;
    return std::system(command.c_str());
}

void BM_DVFTPDataWrite(benchmark::State& state)
{
    if (Server() == nullptr) {
        state.SkipWithError("vsftpd is missing or not root");
        return;
    }
    auto drive = Drive();
    const std::string chunk(kChunk, 'w');
    for (auto _ : state) {
        // Every iteration creates the file anew instead of replacing the one before; a missing
        // file is no error for remove.
        std::filesystem::remove(Server()->Root() / "pub" / "written.bin");
        DraveneMIMEEngineCommon::DVFTPData data(drive, u"/pub/written.bin");
        for (size_t done = 0; done < kTotal; done += kChunk)
            data.Write_UnLocked(chunk.data(), kChunk);
        // The flush is part of the measured time, and its result decides whether the upload counts
        // as failed.
        if (!data.Flush_UnLocked())
            state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_CurlUpload(benchmark::State& state)
{
    if (Server() == nullptr) {
        state.SkipWithError("vsftpd is missing or not root");
        return;
    }
    const auto local = LocalFile();
    for (auto _ : state) {
        std::filesystem::remove(Server()->Root() / "pub" / "curl.bin");
        if (Curl("-T '" + local.string() + "' '" + URL("curl.bin") + "'") != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_DVFTPDataRead(benchmark::State& state)
{
    if (Server() == nullptr) {
        state.SkipWithError("vsftpd is missing or not root");
        return;
    }
    // Both read benchmarks put their source under this name, so without overwrite_existing the
    // second copy would throw.
    std::filesystem::copy_file(LocalFile(), Server()->Root() / "pub" / "read.bin",
                               std::filesystem::copy_options::overwrite_existing);
    auto drive = Drive();
    std::string buffer(kChunk, '\0');
    for (auto _ : state) {
        DraveneMIMEEngineCommon::DVFTPData data(drive, u"/pub/read.bin");
        size_t total = 0;
        // A result of 0 ends the loop and a read may give less than a chunk, so the sum, not the
        // number of calls, shows whether the whole file came.
        while (const uint64_t got = data.Read_UnLocked(buffer.data(), kChunk))
            total += got;
        if (total != kTotal)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

void BM_CurlDownload(benchmark::State& state)
{
    if (Server() == nullptr) {
        state.SkipWithError("vsftpd is missing or not root");
        return;
    }
    std::filesystem::copy_file(LocalFile(), Server()->Root() / "pub" / "read.bin",
                               std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        if (Curl("-o /dev/null '" + URL("read.bin") + "'") != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// curl's work is done in a child process, which this process's CPU time leaves out; wall time
// makes the rates comparable.
BENCHMARK(BM_DVFTPDataWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DVFTPDataRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_DVFTPDataWrite", "BM_CurlUpload", 0.8);
    VelmoorBench::PrintRateGoal(t, "BM_DVFTPDataRead", "BM_CurlDownload", 0.8);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
