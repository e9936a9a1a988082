// Restore of 2,000 backed-up messages into an IMAP account as the retrieve workflow starts it:
// the receiving folder proposed and created as the destination picker does (RestoreTargets), then
// the restore task's run with the account as its target (the server configuration, the folder
// id, the work list of the backup's folder), beside mbsync pushing the same messages from a
// Maildir into the same loopback Dovecot ("Sync Push", arrival dates copied). Both sides talk
// plain IMAP to 127.0.0.1. After each run the restored mailbox is read back with doveadm and
// every message's received instant and \Seen are compared with the source.
// Rounds of one restore and one push side by side, the first of each round alternating, judge
// the goal by the median of their ratios: the two sides' single runs minutes apart swing by up
// to twice on a loaded machine.
// Goal: the task at mbsync's messages per second or better, every date and flag kept.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "agents/security/DVSecureKeychainStorage.h"
#include "assets/ServerConfiguration.h"
#include "bench/GeneratedMail.h"
#include "bench/IMAPArrivals.h"
#include "bench/RunTimes.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/types/SourceTypePredicates.h"
#include "platform/HostPath.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"
#include "tasks/AssetRestoreTask.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "ui/workflows/RestoreTargets.h"

using namespace VelmoorTest;
using VelmoorBench::ArrivalOf;
using VelmoorBench::ReceivedHeader;
using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int kMessages = 2000;
struct RestoreBench {
    RestoreBench()
    {
        InitMimeLibrary();
        RegisterIMAPStoreCreators();
        DraveneCommon::LogLevel = 700;
        DovecotServer::Options options;
        options.users = {{"bench", "secret", ""}};
        // Both sides are measured on the protocol, not on how fast the disk flushes (mbsync is
        // told "FSync no" for the same reason).
        options.extraConfig = "mail_fsync = never\n";
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        // A private configuration folder (master key) and key chain: the account's password is
        // stored as the workflow's account step stores it, and the task reads it from there.
        std::filesystem::create_directories(temp / "config");
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        keychain = std::make_unique<VMRAppCommon::DVSecureKeychainStorage>(
            DraveneStringUtilities::UTF8ToWide((temp / "SecureStorage").string()), "com.orvane.velmoor.bench");
        SetSecureKeychainStorage(keychain.get());
        profile->AddStore(VMRAppCommon::TaskViewCacheStoreRole, viewCache);
        installed.agents->AddAgent("agent-1")->AddProfile(profile);
        inbox = VelmoorTaskTest::FakeViewCacheFolder::Under(viewCache->Root(), u"Inbox", "F1");
        for (const char* folder : {"cur", "new", "tmp"})
            std::filesystem::create_directories(temp / "mail" / "INBOX" / folder);
        std::filesystem::create_directories(temp / "backup");
        for (int i = 0; i < kMessages; ++i) {
            const std::string message = VelmoorBench::GeneratedMessage(i, ReceivedHeader(i));
            // The backup's item: read and parsed from its file when the run reaches it.
            const auto file = temp / "backup" / (std::to_string(i) + ".eml");
            std::ofstream(file, std::ios::binary) << message;
            inbox->AddItem("track-" + std::to_string(i), file, "");
            expected.insert(VelmoorBench::ArrivalText(i));
            // Maildir: the arrival is the file's time, \Seen the "S" flag.
            const auto path = temp / "mail" / "INBOX" / "cur" / (std::to_string(i) + ".bench:2,S");
            std::ofstream(path, std::ios::binary) << message;
            utimbuf times {ArrivalOf(i), ArrivalOf(i)};
            ::utime(path.c_str(), &times);
        }
        account->ServerType = 19;
        account->ServerHostName = "127.0.0.1";
        account->Port = server->ImapPort();
        account->SSLTSLType = -1;  // unencrypted by choice, as mbsync's side
        std::string accountXML;
        accepted = VMRAppCommon::AcceptRestoreAccount(*account, "bench", "secret", accountXML) ==
                   DraveneCommon::OperationSuccess;
    }
    ~RestoreBench() { SetSecureKeychainStorage(nullptr); }

    void Delete(const std::string& mailbox)
    {
        std::string ignored;
        server->Doveadm({"mailbox", "delete", "-u", "bench", mailbox}, &ignored);
    }

    // How many messages of the mailbox kept their received instant, and how many are \Seen.
    std::pair<int, int> Fidelity(const std::string& mailbox)
    {
        const auto fidelity = VelmoorBench::ReadMailboxFidelity(*server, "bench", mailbox, expected);
        return {fidelity.kept, fidelity.messages == kMessages ? fidelity.seen : -1};
    }

    std::unique_ptr<DovecotServer> server;
    TempDir temp;
    std::unique_ptr<VMRAppCommon::DVSecureKeychainStorage> keychain;
    bool accepted = false;
    VelmoorTaskTest::InstalledAgents installed;
    std::shared_ptr<VelmoorTaskTest::FakeProfile> profile =
        std::make_shared<VelmoorTaskTest::FakeProfile>("profile-1", u"Bench");
    std::shared_ptr<VelmoorTaskTest::FakeViewCacheStore> viewCache = VelmoorTaskTest::FakeViewCacheStore::Make();
    std::shared_ptr<VelmoorTaskTest::FakeViewCacheFolder> inbox;
    std::shared_ptr<ServerConfiguration> account = std::make_shared<ServerConfiguration>();
    std::set<std::string> expected;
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
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
    if (dates != kMessages || seen != kMessages)
        state.SkipWithError("messages, received dates or flags were not all kept");
}

// One restore as the workflow runs it, its set-up (mailbox emptied, task made) not timed; the
// mailbox it filled in `mailbox`. An empty text when it went through, else what failed.
std::string RestoreOnce(RestoreBench& bench, int run, std::string& mailbox, double& seconds)
{
    bench.Delete("INBOX.Velmoor-Restored");
    const auto folder = bench.temp / ("task-" + std::to_string(run));
    std::filesystem::create_directories(folder);
    auto task = std::make_shared<VMRAppCommon::AssetRestoreTask>(
        VMRAppCommon::kRestoreTaskClassId, "00000000-0000-4000-8000-" + std::to_string(100000000000LL + run),
        L"Restoring data to bench", nullptr, 0, DVPlatform::FromHostPath(folder.string()));
    task->Open();
    const auto start = std::chrono::steady_clock::now();
    // The picker's part: the account opened, the proposed folder made below the inbox.
    auto store = std::make_shared<IMAPAssetStore>(bench.account, u"bench", u"", 19);
    std::shared_ptr<IAssetFolder> parent;
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) == 0)
        parent = store->GetRootFolder(0)->GetSubFolderByName(u"INBOX");
    if (!parent)
        return "the account did not open";
    VMRAppCommon::NewRestoreFolders folders;
    folders.parent = parent;
    folders.names = {VMRAppCommon::ProposeRestoredFolderName(*parent)};
    std::string folderId;
    if (VMRAppCommon::CreateRestoreFolders(folders, folderId) != DraveneCommon::OperationSuccess)
        return "the receiving folder was not made";
    mailbox = "INBOX." + std::string(folders.names.front().begin(), folders.names.front().end());
    store->CloseStore(nullptr, nullptr);
    // The run's part: the task as the workflow sets it up, run to its end.
    task->SetRestoreTarget(bench.account->ServerType, {bench.account}, folderId, false);
    task->SetFolderList({{"agent-1", "profile-1", "F1", ""}}, true);
    std::lock_guard<std::recursive_mutex> hold(task->GetRunLock());
    if (task->PerformTask(nullptr) != 0) {
        std::ifstream log(folder / "task.log");
        std::cerr << log.rdbuf();
        return "the restore failed";
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {};
}

// One push by mbsync into an emptied mailbox with fresh state, the emptying not timed.
std::string MbsyncOnce(RestoreBench& bench, double& seconds)
{
    static const std::filesystem::path rc = bench.temp.WriteFile(
        "mbsyncrc", "FSync no\n\nIMAPAccount bench\nHost 127.0.0.1\nPort " + std::to_string(bench.server->ImapPort()) +
                        "\nUser bench\nPass secret\nSSLType None\nAuthMechs LOGIN\n\n"
                        "IMAPStore remote\nAccount bench\n\n"
                        "MaildirStore local\nPath " + (bench.temp / "mail").string() + "/\nInbox " +
                        (bench.temp / "mail" / "INBOX").string() + "\n\n"
                        "Channel push\nFar :remote:RestoreMbsync\nNear :local:INBOX\nCreate Far\n"
                        "Sync Push New\nCopyArrivalDate yes\nSyncState " + (bench.temp / "state").string() + "/\n");
    bench.Delete("RestoreMbsync");
    std::filesystem::remove_all(bench.temp / "state");
    std::filesystem::create_directories(bench.temp / "state");
    const auto start = std::chrono::steady_clock::now();
    if (!RunCommand({"/usr/bin/mbsync", "-q", "-c", rc.string(), "push"}))
        return "mbsync failed";
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {};
}

int& Runs()
{
    static int runs = 0;
    return runs;
}

void BM_RestoreTask2kToIMAP(benchmark::State& state)
{
    RestoreBench& bench = Bench();
    if (!bench.server->Started() || !bench.accepted) {
        state.SkipWithError("Dovecot did not start or the account was not taken");
        return;
    }
    std::string mailbox;
    for (auto _ : state) {
        double seconds = 0;
        const std::string failed = RestoreOnce(bench, ++Runs(), mailbox, seconds);
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    Report(state, bench, mailbox);
}
BENCHMARK(BM_RestoreTask2kToIMAP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_MbsyncPush2k(benchmark::State& state)
{
    RestoreBench& bench = Bench();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        const std::string failed = MbsyncOnce(bench, seconds);
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    Report(state, bench, "RestoreMbsync");
}
BENCHMARK(BM_MbsyncPush2k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The machine's load drifts between the two sides' runs by more than the goal's margin: rounds
// of one restore and one push side by side, the first of each round alternating, each round's
// ratio of rates; the median is the measure.
double& RoundsMedian()
{
    static double median = 0;
    return median;
}

void BM_SideBySideRounds(benchmark::State& state)
{
    RestoreBench& bench = Bench();
    if (!bench.server->Started() || !bench.accepted) {
        state.SkipWithError("Dovecot did not start or the account was not taken");
        return;
    }
    std::vector<double> ratios;
    std::string mailbox;
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        const bool oursFirst = ratios.size() % 2 == 0;
        std::string failed = oursFirst ? RestoreOnce(bench, ++Runs(), mailbox, ours) : MbsyncOnce(bench, theirs);
        if (failed.empty())
            failed = oursFirst ? MbsyncOnce(bench, theirs) : RestoreOnce(bench, ++Runs(), mailbox, ours);
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        ratios.push_back(theirs / ours);
        state.counters["round" + std::to_string(ratios.size()) + "_ratio"] = ratios.back();
    }
    for (const std::string& filled : {mailbox, std::string("RestoreMbsync")}) {
        if (bench.Fidelity(filled) != std::pair<int, int>(kMessages, kMessages)) {
            state.SkipWithError("messages, received dates or flags were not all kept");
            return;
        }
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    RoundsMedian() = sorted[sorted.size() / 2];
    state.counters["ratio_median"] = RoundsMedian();
}
BENCHMARK(BM_SideBySideRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both sides push the same 2,000 messages: the ratio of their times is that of their rates.
    // The rounds side by side are the measure whenever they ran.
    const double ours = reporter.Seconds("BM_RestoreTask2kToIMAP");
    const double mbsync = reporter.Seconds("BM_MbsyncPush2k");
    const bool rounds = RoundsMedian() > 0;
    const double ratio = rounds ? RoundsMedian() : ours > 0 && mbsync > 0 ? mbsync / ours : 0;
    if (ratio > 0)
        std::printf("Restore into IMAP: %.2f of mbsync's messages per second, %s (goal 1.00 or more: %s)\n", ratio,
                    rounds ? "median of the rounds side by side" : "single runs", ratio >= 1.0 ? "met" : "missed");
    return 0;
}
