// The server account step from "Login" to the owner's completion function (the connection test
// made between them) against loopback Dovecot accounts, beside the store's own folder discovery on
// the same account (opening the store and listing its folders) and curl doing LOGIN and LIST.
// Goal: "Login" to completion within twice curl's time.
// The argument is the account's number of mailboxes; every measure is repeated on an account of
// 100. curl's LIST of every mailbox (second argument 1) goes over the connection curl opened and
// logged in, read up to its tagged answer, as the store's own connection does: curl 7.88's own
// LIST counts what is left unread of each block it received once more for every untagged line, so
// on a few hundred mailboxes it passes its 300 KiB limit for response headers ("Too large
// response headers", at about 130 lines of 500 here) and fails. curl is also measured with a LIST
// of INBOX alone (second argument 0).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <curl/curl.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <poll.h>

#include "assets/ServerConfiguration.h"
#include "core/threads/ThreadTargets.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/DovecotServer.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

using namespace VelmoorTest;

namespace {

// 500 is the account the goal names.
const int kAccounts[] = {500, 100};
const char kPassword[] = "secret";

std::string User(int mailboxes)
{
    return "bench" + std::to_string(mailboxes) + "@example.test";
}

struct BenchServer {
    BenchServer()
    {
        DovecotServer::Options options;
        options.users.clear();
        for (int mailboxes : kAccounts)
            options.users.push_back({User(mailboxes), kPassword, ""});
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        for (int mailboxes : kAccounts) {
            for (int i = 0; i < mailboxes; ++i) {
                const std::string name = "Folder" + std::to_string(i);
                server->AddMessage(User(mailboxes),
                                   "From: a@example.test\r\nTo: b@example.test\r\nSubject: " + name +
                                       "\r\n\r\nBody\r\n",
                                   name);
            }
        }
        DVTransfer::SetExtraCABundle(server->CAFile().string());
    }
    std::unique_ptr<DovecotServer> server;
};

BenchServer& Server()
{
    static BenchServer instance;
    return instance;
}

void ProcessGuiEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The user's path: "IMAP Server", the address and password, the advanced rows with the Dovecot's
// TLS port, "Login"; timed from the press until the completion function runs.
void BM_LoginToCompletion(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    const std::string user = User(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto handedAt = std::make_shared<std::atomic<long long>>(0);
        auto workflow = VMRAppCommon::ServerSourceSelectionWorkflow::Create(
            [handedAt](std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>, const std::string&,
                       const std::string&, std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>,
                       std::u16string&) {
                *handedAt = std::chrono::steady_clock::now().time_since_epoch().count();
                return static_cast<DraveneCommon::OperationResultCode>(0);
            },
            {}, {});
        bool ended = false;
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([&](DVWorkflowViewModel::WorkflowResultStatus) { ended = true; });
        workflow->GetProviderPage()->handleItemSelection("server.imap.others");
        auto settings = workflow->GetServerSettings();
        for (int i = 0; i < 1000 && !settings; ++i) {
            ProcessGuiEvents();
            settings = workflow->GetServerSettings();
        }
        if (!settings) {
            state.SkipWithError("no server settings page");
            return;
        }
        settings->setEmailAddress(QString::fromStdString(user));
        settings->setPassword(kPassword);
        settings->setShowAdvanced(true);
        settings->setHost("127.0.0.1");
        settings->setPort(QString::number(bench.server->ImapsPort()));
        settings->setSslMode(1);
        const auto pressed = std::chrono::steady_clock::now();
        settings->handleLoginClicked();
        const auto deadline = pressed + std::chrono::seconds(30);
        while (*handedAt == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!settings->GetErrorText().isEmpty())
                break;
            ProcessGuiEvents();
        }
        if (*handedAt == 0) {
            state.SkipWithError(("the login failed: " + settings->GetErrorText().toStdString()).c_str());
            return;
        }
        const std::chrono::steady_clock::time_point handed{std::chrono::steady_clock::duration(handedAt->load())};
        state.SetIterationTime(std::chrono::duration<double>(handed - pressed).count());
        // Let the workflow end before the next one starts: its worker holds it until then.
        while (!ended && std::chrono::steady_clock::now() < deadline)
            ProcessGuiEvents();
    }
}

// The floor the goal may sit below: the store opened on the same account and its folders listed.
void BM_StoreFolderDiscovery(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    const std::string user = User(static_cast<int>(state.range(0)));
    size_t folders = 0;
    for (auto _ : state) {
        auto configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        configuration->ServerType = 19;
        configuration->ServerHostName = "127.0.0.1";
        configuration->Port = bench.server->ImapsPort();
        configuration->SSLTSLType = DraveneMIMEEngineCommon::SecuritySSLTLS;
        configuration->credentialsInToken = true;
        configuration->AuthenticationToken = DraveneMIMEEngineCommon::JoinAndEncodeBase64(user, kPassword);
        auto store = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(configuration, u"Bench", u"", 19);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
            state.SkipWithError("the store did not open");
            return;
        }
        folders = store->GetRootFolder(0)->GetSubFolders().size();
        store->CloseStore(nullptr, nullptr);
    }
    state.counters["folders"] = static_cast<double>(folders);
}

size_t CountBytes(char*, size_t size, size_t count, void* total)
{
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

// Waits until curl's connection can be read (or written), for at most 30 s.
bool WaitSocket(CURL* curl, bool read)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return false;
    pollfd wait {socket, static_cast<short>(read ? POLLIN : POLLOUT), 0};
    return poll(&wait, 1, 30000) == 1;
}

bool SendAll(CURL* curl, const std::string& command)
{
    size_t sent = 0;
    while (sent < command.size()) {
        size_t now = 0;
        const CURLcode result = curl_easy_send(curl, command.data() + sent, command.size() - sent, &now);
        if (result == CURLE_AGAIN) {
            if (!WaitSocket(curl, false))
                return false;
        } else if (result != CURLE_OK) {
            return false;
        } else {
            sent += now;
        }
    }
    return true;
}

// One command over the connection curl logged in: the answer's bytes up to its tagged line, or 0
// when that line is not OK or the connection failed.
size_t Command(CURL* curl, const std::string& tag, const std::string& command)
{
    if (!SendAll(curl, tag + " " + command + "\r\n"))
        return 0;
    std::string answer;
    size_t line = 0;  // where the first line not yet looked at starts
    char block[16384];
    for (;;) {
        size_t got = 0;
        const CURLcode result = curl_easy_recv(curl, block, sizeof(block), &got);
        if (result == CURLE_AGAIN) {
            if (!WaitSocket(curl, true))
                return 0;
            continue;
        }
        if (result != CURLE_OK || got == 0)
            return 0;
        answer.append(block, got);
        for (size_t end; (end = answer.find("\r\n", line)) != std::string::npos; line = end + 2) {
            if (answer.compare(line, tag.size() + 1, tag + " ") == 0)
                return answer.compare(line, tag.size() + 4, tag + " OK ") == 0 ? answer.size() : 0;
        }
    }
}

// Arguments: the account's mailboxes; 0 for a LIST of INBOX, 1 for a LIST of every mailbox.
void BM_CurlLoginList(benchmark::State& state)
{
    BenchServer& bench = Server();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    const std::string user = User(static_cast<int>(state.range(0)));
    const std::string url = "imaps://127.0.0.1:" + std::to_string(bench.server->ImapsPort()) + "/";
    const std::string ca = bench.server->CAFile().string();
    const bool everyMailbox = state.range(1) == 1;
    for (auto _ : state) {
        size_t received = 0;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (everyMailbox)
            curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
        else
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "LIST \"\" INBOX");
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, kPassword);
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        if (std::getenv("BENCH_CURL_VERBOSE") != nullptr)
            curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        CURLcode result = curl_easy_perform(curl);
        // curl's own form says LOGOUT as the handle goes; a connection of its own is left to us.
        if (result == CURLE_OK && everyMailbox) {
            received = Command(curl, "L1", "LIST \"\" *");
            if (received == 0 || Command(curl, "L2", "LOGOUT") == 0)
                result = CURLE_RECV_ERROR;
        }
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || received == 0) {
            state.SkipWithError(("curl's LIST failed: " + std::string(curl_easy_strerror(result))).c_str());
            return;
        }
        state.counters["bytes"] = static_cast<double>(received);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The workflow's view models live on the GUI thread: this one, with its anchor object.
    QCoreApplication app(argc, argv);
    QObject anchor;
    DraveneCommon::SetMainThreadObject(&anchor);
    // Side by side for each account: the step, the store's floor, curl.
    for (int mailboxes : kAccounts) {
        benchmark::RegisterBenchmark("BM_LoginToCompletion", BM_LoginToCompletion)
            ->Arg(mailboxes)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(20);
        benchmark::RegisterBenchmark("BM_StoreFolderDiscovery", BM_StoreFolderDiscovery)
            ->Arg(mailboxes)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
        benchmark::RegisterBenchmark("BM_CurlLoginList", BM_CurlLoginList)
            ->Args({mailboxes, 0})
            ->Args({mailboxes, 1})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // Against curl's LIST of every mailbox, on each account.
    for (int mailboxes : kAccounts) {
        const std::string ours = "BM_LoginToCompletion/" + std::to_string(mailboxes);
        const std::string peer = "BM_CurlLoginList/" + std::to_string(mailboxes) + "/1";
        VelmoorBench::PrintTimeGoal(times, ours.c_str(), peer.c_str(), 2);
    }
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
