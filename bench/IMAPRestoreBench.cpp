// Restore into an IMAP account: the store's APPEND with the received date through
// IMAPAssetFolder::UpdateAssets in groups of 64 items as the restore task hands them over (several
// APPENDs in flight on one connection), and for comparison message by message through
// UpdateAsset, beside mbsync pushing the same 5,000 messages from a
// Maildir into the same loopback Dovecot ("Sync Push", arrival dates copied). Both sides talk
// plain IMAP to 127.0.0.1. After each run the target mailbox is read back with doveadm
// ("date.received flags") and every message's received instant and \Seen are compared with the
// source; the counters dates_kept and flags_kept must equal the message count.
// Goal: the store at 1.0 times mbsync's MB/s or better, with every date and flag kept.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "assets/mime/EMLEmailAsset.h"
#include "bench/GeneratedMail.h"
#include "bench/IMAPArrivals.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorageKeys.h"
#include "tests/support/DovecotServer.h"

using namespace VelmoorTest;
using VelmoorBench::ArrivalOf;
using VelmoorBench::ReceivedHeader;
using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int kMessages = 5000;
struct RestoreBench {
    RestoreBench()
    {
        InitMimeLibrary();
        DraveneCommon::LogLevel = 700;
        DovecotServer::Options options;
        options.users = {{"bench", "secret", ""}};
        // Both sides are measured on the protocol, not on how fast the disk flushes (mbsync is
        // told "FSync no" for the same reason): Dovecot would otherwise commit pipelined APPENDs
        // with one flush and single ones with one flush each.
        options.extraConfig = "mail_fsync = never\n";
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        std::filesystem::create_directories(source / "mail" / "INBOX" / "cur");
        std::filesystem::create_directories(source / "mail" / "INBOX" / "new");
        std::filesystem::create_directories(source / "mail" / "INBOX" / "tmp");
        for (int i = 0; i < kMessages; ++i) {
            const std::string message = VelmoorBench::GeneratedMessage(i, ReceivedHeader(i));
            bytes += message.size();
            assets.push_back(std::make_shared<EMLEmailAsset>(
                std::make_shared<std::vector<uint8_t>>(message.begin(), message.end()), 0));
            expected.insert(VelmoorBench::ArrivalText(i));
            // Maildir: the arrival is the file's time, \Seen the "S" flag.
            const auto path = source / "mail" / "INBOX" / "cur" / (std::to_string(i) + ".bench:2,S");
            source.WriteFile(std::filesystem::relative(path, source.Path()).string(), message);
            utimbuf times{ArrivalOf(i), ArrivalOf(i)};
            ::utime(path.c_str(), &times);
        }
    }

    // Empties (deletes and creates again) a mailbox of the account.
    void Reset(const std::string& mailbox)
    {
        std::string ignored;
        server->Doveadm({"mailbox", "delete", "-u", "bench", mailbox}, &ignored);
        server->Doveadm({"mailbox", "create", "-u", "bench", mailbox}, &ignored);
    }

    // How many messages of the mailbox kept their received instant, and how many are \Seen.
    std::pair<int, int> Fidelity(const std::string& mailbox)
    {
        const auto fidelity = VelmoorBench::ReadMailboxFidelity(*server, "bench", mailbox, expected);
        return {fidelity.kept, fidelity.seen};
    }

    std::unique_ptr<DovecotServer> server;
    TempDir source;
    std::vector<std::shared_ptr<EMLEmailAsset>> assets;
    std::set<std::string> expected;
    uint64_t bytes = 0;
};

RestoreBench& Bench()
{
    static RestoreBench instance;
    return instance;
}

void Report(benchmark::State& state, RestoreBench& bench, const std::string& mailbox)
{
    const auto [dates, seen] = bench.Fidelity(mailbox);
    state.counters["dates_kept"] = dates;
    state.counters["flags_kept"] = seen;
    state.counters["messages"] = kMessages;
    state.SetBytesProcessed(static_cast<int64_t>(bench.bytes * state.iterations()));
    if (dates != kMessages || seen != kMessages)
        state.SkipWithError("received dates or flags were not all kept");
}

// The restore task hands a folder's items over in groups of at most this many.
constexpr size_t kTaskGroup = 64;

// `grouped`: UpdateAssets per group of items; otherwise UpdateAsset per item.
void StoreRestore(benchmark::State& state, bool grouped, const std::string& mailbox)
{
    RestoreBench& bench = Bench();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerHostName = "127.0.0.1";
    configuration->Port = bench.server->ImapPort();
    configuration->SSLTSLType = -1;  // unencrypted by choice, as mbsync's side
    configuration->AuthenticationToken = JoinAndEncodeBase64("bench", "secret");
    configuration->credentialsInToken = true;
    const std::u16string folderName(mailbox.begin(), mailbox.end());
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset(mailbox);
        auto store = std::make_shared<IMAPAssetStore>(configuration, u"bench", u"", 19);
        std::shared_ptr<IMAPAssetFolder> folder;
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) == 0)
            folder = std::dynamic_pointer_cast<IMAPAssetFolder>(store->GetRootFolder(0)->GetSubFolderByName(folderName));
        if (!folder) {
            state.SkipWithError("the store did not open");
            return;
        }
        state.ResumeTiming();
        std::string failure;
        if (grouped) {
            for (size_t first = 0; first < bench.assets.size() && failure.empty(); first += kTaskGroup) {
                std::vector<AssetCopyItem> items;
                for (size_t i = first; i < std::min(first + kTaskGroup, bench.assets.size()); ++i)
                    items.push_back({bench.assets[i], ""});
                folder->UpdateAssets(items, nullptr, nullptr, nullptr, [&](size_t, const AssetCopyResult& copy) {
                    if (copy.status != 0 && failure.empty())
                        failure = "an APPEND failed with " + std::to_string(copy.status) + ": " + copy.detail;
                    return copy.status == 0;
                });
            }
        } else {
            for (const auto& asset : bench.assets) {
                const AssetCopyResult copy = folder->UpdateAsset(asset, nullptr, nullptr, nullptr, "");
                if (copy.status != 0) {
                    failure = "an APPEND failed with " + std::to_string(copy.status) + ": " + copy.detail;
                    break;
                }
            }
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    Report(state, bench, mailbox);
}

void BM_StoreAppendRestore(benchmark::State& state)
{
    StoreRestore(state, true, "RestoreStore");
}
BENCHMARK(BM_StoreAppendRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreAppendOneByOne(benchmark::State& state)
{
    StoreRestore(state, false, "RestoreSingle");
}
BENCHMARK(BM_StoreAppendOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MbsyncPush(benchmark::State& state)
{
    RestoreBench& bench = Bench();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    const std::string config = "FSync no\n\nIMAPAccount bench\nHost 127.0.0.1\nPort " +
                               std::to_string(bench.server->ImapPort()) +
                               "\nUser bench\nPass secret\nSSLType None\nAuthMechs LOGIN\n\n"
                               "IMAPStore remote\nAccount bench\n\n"
                               "MaildirStore local\nPath " + (bench.source / "mail").string() + "/\nInbox " +
                               (bench.source / "mail" / "INBOX").string() + "\n\n"
                               "Channel push\nFar :remote:RestoreMbsync\nNear :local:INBOX\nCreate Far\n"
                               "Sync Push New\nCopyArrivalDate yes\nSyncState " + (bench.source / "state").string() +
                               "/\n";
    const auto rc = bench.source.WriteFile("mbsyncrc", config);
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reset("RestoreMbsync");
        std::filesystem::remove_all(bench.source / "state");
        std::filesystem::create_directories(bench.source / "state");
        state.ResumeTiming();
        if (!RunCommand({"/usr/bin/mbsync", "-q", "-c", rc.string(), "push"})) {
            state.SkipWithError("mbsync failed");
            return;
        }
    }
    Report(state, bench, "RestoreMbsync");
}
BENCHMARK(BM_MbsyncPush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_StoreAppendRestore", "BM_MbsyncPush", 1);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
