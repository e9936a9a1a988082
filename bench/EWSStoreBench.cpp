// The Exchange store's incremental backup of one folder of 2,000 generated messages, driven as
// the backup engine drives it (Initialize, then Dereference, the item written as EML, Increment),
// from a loopback HTTPS stand-in in this program that replays prepared answers; and a rerun with
// no change. Beside them mbsync pulls the same messages from a loopback Dovecot, first into an
// empty Maildir and then again with nothing new. Goals: the first backup at 0.5 times mbsync's
// messages per second or better (judged by the median of rounds of the two side by side), the
// rerun within 2 times mbsync's rerun. The floors printed beside it: the GetItem requests alone,
// and with the walk's per-item row update committed after each.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "bench/BenchCommands.h"
#include "bench/GeneratedMail.h"
#include "core/text/Base64.h"
#include "ews/BasicService.h"
#include "ews/Credentials.h"
#include "platform/HostPath.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSStoreOperations.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// Used as the Inbox's total, as the bound of the item indexes and as the exact number a first
// backup has to write, so the replay server and the checks can't drift apart.
constexpr int kMessages = 2000;
constexpr const char* kMessagesNs = "http://schemas.microsoft.com/exchange/services/2006/messages";
constexpr const char* kTypesNs = "http://schemas.microsoft.com/exchange/services/2006/types";

// The operation names both the body element and its closing tag: "GetItem" yields
// m:GetItemResponse. The m and t prefixes are declared here, so the fragments passed as message
// can use them without declaring them again.
std::string Envelope(const std::string& operation, const std::string& message)
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                       "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m:") +
           operation + "Response xmlns:m=\"" + kMessagesNs + "\" xmlns:t=\"" + kTypesNs + "\"><m:ResponseMessages>" +
           message + "</m:ResponseMessages></m:" + operation + "Response></s:Body></s:Envelope>";
}

// A null parent leaves ParentFolderId out, which is how the root folder is written.
std::string FolderXml(const char* id, const char* parent, const char* name, int total)
{
    std::string xml = std::string("<t:Folder><t:FolderId Id=\"") + id + "\" ChangeKey=\"CK\"/>";
    if (parent)
        xml += std::string("<t:ParentFolderId Id=\"") + parent + "\" ChangeKey=\"CK\"/>";
    xml += std::string("<t:FolderClass>IPF.Note</t:FolderClass><t:DisplayName>") + name + "</t:DisplayName><t:TotalCount>" +
           std::to_string(total) + "</t:TotalCount></t:Folder>";
    return xml;
}

// The index is padded to six digits, so 42 becomes AAMkBench000042. Answer() reads the number back
// out of the id, so prefix and format have to change in both places together.
std::string ItemId(int index)
{
    char id[32];
    std::snprintf(id, sizeof id, "AAMkBench%06d", index);
    return id;
}

// Prepared answers for one mailbox: a root, an Inbox of kMessages messages, no archive.
class ReplayAnswers {
public:
    // The answers are built and Base64-encoded once, up front, so that serving one during a
    // benchmark is little more than a copy of a string. The byte total counts the raw messages
    // before encoding and serves GetItemFloor as a lower bound.
    ReplayAnswers()
    {
        for (int i = 0; i < kMessages; ++i) {
            const std::string message = VelmoorBench::GeneratedMessage(i);
            bytes += message.size();
            items_.push_back(Envelope(
                "GetItem", "<m:GetItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
                           "<m:Items><t:Message><t:MimeContent CharacterSet=\"UTF-8\">" +
                               DraveneStringUtilities::Base64Encode(message.data(), message.size()) +
                               "</t:MimeContent><t:ItemId Id=\"" + ItemId(i) + "\" ChangeKey=\"CK\"/><t:Subject>Bench " +
                               std::to_string(i) + "</t:Subject><t:Size>" + std::to_string(message.size()) +
                               "</t:Size><t:DateTimeSent>2021-03-15T10:25:00Z</t:DateTimeSent><t:IsRead>false</t:IsRead>"
                               "</t:Message></m:Items></m:GetItemResponseMessage>"));
        }
    }

    // Chooses the answer by searching the request for its operation element. The closing bracket
    // in each pattern matters: it keeps "<m:GetItem>" from matching a longer element name. A
    // request that matches nothing gets an empty string, which the server sends as a 200 with no
    // body.
    std::string Answer(const std::string& body) const
    {
        if (body.find("<m:GetItem>") != std::string::npos) {
            const size_t at = body.find("Id=\"AAMkBench");
            // Thirteen is the length of the searched text, so atoi starts at the digits:
            // AAMkBench000042 gives 42. A request without such an id becomes -1 and an index
            // outside the mailbox is refused as well, both with an empty answer.
            const int index = at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 13);
            return index >= 0 && index < kMessages ? items_[static_cast<size_t>(index)] : std::string();
        }
        if (body.find("<m:SyncFolderItems>") != std::string::npos) {
            // The sync state is the letter S and the index of the next item, so the server keeps
            // no state between requests. No state means start at 0; the 2,000 messages then go out
            // in four pages, ending at S512, S1024, S1536 and S2000, the last with 464 items. A
            // client that comes back with S2000 gets an empty page marked as the last one, which
            // is what the no-change rerun relies on.
            const size_t at = body.find("<m:SyncState>S");
            const int start = at == std::string::npos ? 0 : std::atoi(body.c_str() + at + 14);
            const int end = std::min(kMessages, start + 512);
            std::string changes;
            for (int i = start; i < end; ++i)
                changes += "<t:Create><t:Message><t:ItemId Id=\"" + ItemId(i) + "\" ChangeKey=\"CK\"/></t:Message></t:Create>";
            return Envelope("SyncFolderItems",
                            "<m:SyncFolderItemsResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                            "</m:ResponseCode><m:SyncState>S" + std::to_string(end) + "</m:SyncState>"
                            "<m:IncludesLastItemInRange>" + (end == kMessages ? "true" : "false") +
                                "</m:IncludesLastItemInRange><m:Changes>" + changes +
                                "</m:Changes></m:SyncFolderItemsResponseMessage>");
        }
        // The state the client sends is ignored here: each hierarchy request is answered with the
        // one Inbox as created, in a single page.
        if (body.find("<m:SyncFolderHierarchy>") != std::string::npos)
            return Envelope("SyncFolderHierarchy",
                            "<m:SyncFolderHierarchyResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                            "</m:ResponseCode><m:SyncState>H1</m:SyncState><m:IncludesLastFolderInRange>true"
                            "</m:IncludesLastFolderInRange><m:Changes><t:Create>" +
                                FolderXml("AAMkInbox", "AAMkRoot", "Inbox", kMessages) +
                                "</t:Create></m:Changes></m:SyncFolderHierarchyResponseMessage>");
        // Root and Inbox are recognised by their well-known names. A request for another folder
        // gets ErrorFolderNotFound, and that is how a client learns that this mailbox has no
        // archive.
        if (body.find("<m:GetFolder>") != std::string::npos) {
            if (body.find("Id=\"msgfolderroot\"") != std::string::npos)
                return Envelope("GetFolder", "<m:GetFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>"
                                             "NoError</m:ResponseCode><m:Folders>" +
                                                 FolderXml("AAMkRoot", nullptr, "Top", 0) +
                                                 "</m:Folders></m:GetFolderResponseMessage>");
            if (body.find("Id=\"inbox\"") != std::string::npos)
                return Envelope("GetFolder", "<m:GetFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>"
                                             "NoError</m:ResponseCode><m:Folders>" +
                                                 FolderXml("AAMkInbox", "AAMkRoot", "Inbox", kMessages) +
                                                 "</m:Folders></m:GetFolderResponseMessage>");
            return Envelope("GetFolder", "<m:GetFolderResponseMessage ResponseClass=\"Error\"><m:MessageText>Not found"
                                         "</m:MessageText><m:ResponseCode>ErrorFolderNotFound</m:ResponseCode>"
                                         "<m:Folders/></m:GetFolderResponseMessage>");
        }
        return {};
    }

    // Raw size of all messages, written only by the constructor.
    uint64_t bytes = 0;

private:
    std::vector<std::string> items_;
};

// A TLS server on 127.0.0.1 that answers every POST from the prepared answers; one thread per
// connection, connections kept alive.
class ReplayServer {
public:
    // Any failing step returns early and leaves the port at 0, which callers test through Port()
    // before they use the server. The answers are held by reference and have to outlive this
    // object.
    ReplayServer(const ReplayAnswers& answers, const std::filesystem::path& certificate, const std::filesystem::path& key)
        : answers_(answers)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port field stays 0, so the system picks a free port and getsockname reads back which
        // one. Runs can't collide over a fixed number this way.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Started last, when listener and port are set, because the new thread uses the listener
        // at once.
        acceptor_ = std::thread([this] { Accept(); });
    }
    // The order matters. The flag is set and the listener shut down so that a blocked accept()
    // returns; the acceptor is joined next, so no worker can be added after that point; then the
    // connections are shut down to end reads in progress.
    ~ReplayServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable())
            acceptor_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
        // Joining while the lock is held can't deadlock, since Serve never takes it. The TLS
        // context is freed only after all workers have ended, because each of them creates its
        // session from it.
        for (auto& worker : workers_)
            worker.join();
        SSL_CTX_free(context_);
    }
    int Port() const { return port_; }

private:
    // Runs on the acceptor thread until accept() fails, which is also how the destructor ends it.
    void Accept()
    {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            // Turns off Nagle's algorithm, so a small last segment of an answer isn't held back
            // until the client acknowledges the one before. Such waits would be measured as if
            // they were the store's own time.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The descriptor and its thread are recorded under one lock, as the destructor goes
            // through both lists.
            std::lock_guard<std::mutex> hold(lock_);
            connections_.push_back(fd);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Serves one connection for as long as it lasts. Received bytes gather in a buffer, since one
    // TLS read may bring part of a request or the end of one and the start of the next.
    void Serve(int fd)
    {
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string buffer;
            char chunk[16384];
            for (;;) {
                // The buffer is examined before each read. A request that has already arrived
                // whole must be answered first, or the server would wait for more bytes from a
                // client that is itself waiting for its answer.
                const size_t headerEnd = buffer.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const size_t lengthAt = buffer.find("Content-Length: ");
                    // The header counts only if it stands before the blank line, so the same words
                    // in a body are not taken for it. Sixteen is the length of the searched text,
                    // and a request without the header is taken to have no body.
                    const size_t length =
                        lengthAt != std::string::npos && lengthAt < headerEnd ? std::stoul(buffer.substr(lengthAt + 16)) : 0;
                    // The four extra bytes are the blank line itself: with headers ending at 200
                    // and a body of 1,500 bytes, the request is complete at 1,704. Until then the
                    // loop goes on reading.
                    if (buffer.size() >= headerEnd + 4 + length) {
                        const std::string body = buffer.substr(headerEnd + 4, length);
                        // Removes just this request and keeps the bytes behind it, which may
                        // already belong to the next.
                        buffer.erase(0, headerEnd + 4 + length);
                        const std::string answer = answers_.Answer(body);
                        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                                                 "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n";
                        // Head and body go out in one write, so the client doesn't get the short
                        // head in a TLS record of its own.
                        const std::string out = head + answer;
                        if (SSL_write(ssl, out.data(), static_cast<int>(out.size())) <= 0)
                            break;
                        continue;
                    }
                }
                // Zero or less means that the client closed, the connection failed or the
                // destructor shut the socket down; each of them ends this worker.
                const int n = SSL_read(ssl, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<size_t>(n));
            }
        }
        // SSL_set_fd doesn't hand over the descriptor, so it is closed separately, after the
        // session that uses it is gone.
        SSL_free(ssl);
        ::close(fd);
    }

    // Read by all workers at once without a lock, which holds as long as Answer() changes nothing.
    const ReplayAnswers& answers_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it on one thread while the acceptor reads it on another.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
};

// Holds what the store benchmarks share. Members are destroyed in reverse order, so the server
// stops its threads before the answers they read from go away; moving server above answers would
// break that. If the certificate authority fails, server stays null, and the benchmarks test for
// it before going on.
struct EWSBench {
    EWSBench()
    {
        InitMimeLibrary();
        if (!authority.Ok())
            return;
        // The certificate is issued for the address that the store's URL names, and the
        // authority's CA file is registered below. A client that verifies the server needs both to
        // accept the connection.
        const auto certificate = authority.MakeServerCertificate("replay", "IP:127.0.0.1");
        server = std::make_unique<ReplayServer>(answers, certificate.certificate, certificate.key);
        DVTransfer::SetExtraCABundle(authority.CAFile().string());
    }
    // Requires a running server, as its port goes into the URL; callers check that beforehand. A
    // failed open is reported as null. Opening the same database path again is what turns a backup
    // into a rerun.
    std::shared_ptr<EWSAssetStore> OpenStore(const std::filesystem::path& database)
    {
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerHostName = "https://127.0.0.1:" + std::to_string(server->Port()) + "/EWS/Exchange.asmx";
        configuration->credentialsInToken = true;
        configuration->AuthenticationToken = JoinAndEncodeBase64("bench", "secret");
        auto store = std::make_shared<EWSAssetStore>(u"Bench", DVPlatform::FromHostPath(database.string()), 41, configuration);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
            return nullptr;
        return store;
    }
    TestCertificateAuthority authority;
    ReplayAnswers answers;
    std::unique_ptr<ReplayServer> server;
};

// Created on first use, ahead of the timed loops, so generating and encoding the messages is never
// measured, and a run that selects none of these benchmarks doesn't pay for it.
EWSBench& Bench()
{
    static EWSBench instance;
    return instance;
}

// The engine's walk: every new item fetched and written as EML. Returns the items written.
int64_t BackUpInbox(const std::shared_ptr<EWSAssetStore>& store)
{
    // A missing folder, a missing iterator or a failed Initialize gives -1, which differs from 0,
    // the proper result of a rerun with nothing new. Callers compare with an exact number and so
    // catch both cases.
    auto inbox = store->GetFolderMutableById("AAMkInbox");
    auto iterator = inbox ? inbox->GetAssetIterator(1, nullptr, nullptr, nullptr) : nullptr;
    if (!iterator || iterator->Initialize() != 0)
        return -1;
    int64_t written = 0;
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        auto email = result ? std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset()) : nullptr;
        // An item that can't be fetched or isn't an e-mail is passed over without being counted,
        // so the walk goes on but the total comes out short.
        if (!email)
            continue;
        // Each message gets a fresh memory sink, so the cost of writing EML files to disk stays
        // out of the measurement.
        auto sink = std::make_shared<DVByteVectorData>();
        if (email->ConvertToEML(sink, nullptr, nullptr) == 0)
            ++written;
    }
    return written;
}

// Each iteration backs up into a new, empty database. Only the creation of the folder is kept off
// the clock; opening the store, the walk and closing the store all count.
void BM_EWSFirstBackup(benchmark::State& state)
{
    EWSBench& bench = Bench();
    if (!bench.server || bench.server->Port() == 0) {
        state.SkipWithError("the replay stand-in did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        TempDir folder;
        state.ResumeTiming();
        auto store = bench.OpenStore(folder / "store.sqlite");
        // The count has to match exactly, since a backup that lost messages would look faster than
        // it is.
        if (!store || BackUpInbox(store) != kMessages) {
            state.SkipWithError("the backup did not write every message");
            return;
        }
        store->CloseStore(nullptr, nullptr);
    }
    // kIsRate divides by the elapsed time: two iterations give 4,000 messages, so 2 seconds in all
    // would show 2,000 per second.
    state.counters["msg/s"] = benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// Wall-clock time is used because much of the work is waiting for the server's threads, which this
// thread's CPU time would not show.
BENCHMARK(BM_EWSFirstBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_EWSNoChangeRerun(benchmark::State& state)
{
    EWSBench& bench = Bench();
    if (!bench.server || bench.server->Port() == 0) {
        state.SkipWithError("the replay stand-in did not start");
        return;
    }
    // The folder lives as long as the function, so each timed run finds the state left by the
    // first backup.
    TempDir folder;
    {
        // The untimed first backup has a scope of its own, so its store is closed and released
        // before the loop opens the same database.
        auto first = bench.OpenStore(folder / "store.sqlite");
        if (!first || BackUpInbox(first) != kMessages) {
            state.SkipWithError("the first backup failed");
            return;
        }
        first->CloseStore(nullptr, nullptr);
    }
    for (auto _ : state) {
        auto store = bench.OpenStore(folder / "store.sqlite");
        // Expects exactly 0 items; -1 for a failed walk is rejected here too.
        if (!store || BackUpInbox(store) != 0) {
            state.SkipWithError("the rerun delivered items");
            return;
        }
        store->CloseStore(nullptr, nullptr);
    }
}
BENCHMARK(BM_EWSNoChangeRerun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floors under the first backup: one GetItem request per item over HTTPS, as the walk sends
// them one after the other, and its answer received whole, nothing parsed, stored or written;
// with `mark`, each request followed by the walk's prescribed update of its row in the store's
// database, one committed UPDATE per item.
void GetItemFloor(benchmark::State& state, bool mark)
{
    EWSBench& bench = Bench();
    if (!bench.server || bench.server->Port() == 0) {
        state.SkipWithError("the replay stand-in did not start");
        return;
    }
    const ews::item_shape shape = {ews::base_shape::default_shape, ews::body_type::best, {}, false, true, true};
    // The request bodies are built once, outside the loop, so the floor doesn't include making the
    // XML.
    std::vector<std::string> bodies;
    for (int i = 0; i < kMessages; ++i)
        bodies.push_back(ews::get_item_body(ews::item_id(ItemId(i), ""), shape));
    for (auto _ : state) {
        state.PauseTiming();
        TempDir folder;
        std::shared_ptr<EWSAssetStore> store;
        sqlite3* db = nullptr;
        sqlite3_stmt* update = nullptr;
        // Each iteration fills a new store database with one row per item, with the timer stopped.
        // The rows have to exist, or the UPDATE measured later would change nothing.
        if (mark) {
            store = bench.OpenStore(folder / "store.sqlite");
            db = store ? store->GetDatabase() : nullptr;
            sqlite3_stmt* insert = nullptr;
            // The conditions run in order, so on failure insert may be prepared or still null;
            // sqlite3_finalize accepts both.
            if (!db ||
                sqlite3_prepare_v2(db, "INSERT INTO `EWSAssetStore.FolderQueryState` VALUES('AAMkInbox', ?1, 'Message', 1);",
                                   -1, &insert, nullptr) != SQLITE_OK ||
                sqlite3_prepare_v2(db, "UPDATE `EWSAssetStore.FolderQueryState` SET `PROCESSED` = 0 WHERE `FOLDERUID`=?1 "
                                       "AND ITEMID=?2", -1, &update, nullptr) != SQLITE_OK) {
                sqlite3_finalize(insert);
                state.SkipWithError("the store's database did not open");
                return;
            }
            // One transaction for all inserts keeps the preparation short. The updates further
            // down run outside a transaction, so SQLite commits each of them by itself, which is
            // the cost to be measured.
            sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
            for (int i = 0; i < kMessages; ++i) {
                // A statement that has been stepped must be reset before it takes new values.
                // SQLITE_TRANSIENT makes SQLite copy the id, whose temporary string is gone once
                // the bind call's statement ends.
                sqlite3_reset(insert);
                sqlite3_bind_text(insert, 1, ItemId(i).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert);
            }
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_finalize(insert);
        }
        ews::basic_service service("https://127.0.0.1:" + std::to_string(bench.server->Port()) + "/EWS/Exchange.asmx",
                                   ews::basic_credentials("bench", "secret"));
        state.ResumeTiming();
        uint64_t received = 0;
        bool marked = true;
        for (int i = 0; i < kMessages; ++i) {
            received += service.request(bodies[static_cast<size_t>(i)]).content().size();
            // Without mark no statement was prepared, and the pass consists of the requests alone.
            if (!update)
                continue;
            sqlite3_reset(update);
            sqlite3_bind_text(update, 1, "AAMkInbox", -1, SQLITE_STATIC);
            sqlite3_bind_text(update, 2, ItemId(i).c_str(), -1, SQLITE_TRANSIENT);
            // The step stands first in the condition so that it runs for every item, and marked at
            // the end keeps an earlier failure. Checking for exactly one changed row catches an
            // UPDATE that succeeds but matches nothing.
            marked = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1 && marked;
        }
        // Cleaning up isn't part of the floor. The timer runs again before the iteration ends
        // because the library stops it itself when the loop is over.
        state.PauseTiming();
        sqlite3_finalize(update);
        if (store)
            store->CloseStore(nullptr, nullptr);
        state.ResumeTiming();
        // A whole answer carries its message in Base64, four characters for every three bytes, so
        // 3,000 raw bytes arrive as 4,000 characters. A total below the raw size therefore proves
        // that answers were missing or cut.
        if (received < bench.answers.bytes || !marked) {
            state.SkipWithError("the stand-in did not answer every request or a row was not marked");
            return;
        }
    }
    state.counters["msg/s"] = benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_EWSGetItemRequestsFloor(benchmark::State& state)
{
    GetItemFloor(state, false);
}
BENCHMARK(BM_EWSGetItemRequestsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Differs from the floor above only by the committed UPDATE, so the gap between the two times is
// the price of those commits.
void BM_EWSGetItemAndMarkFloor(benchmark::State& state)
{
    GetItemFloor(state, true);
}
BENCHMARK(BM_EWSGetItemAndMarkFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Fills the mailbox with the same generated messages as ReplayAnswers, so both sides move equal
// content. The server pointer is always set, and callers need only ask Started().
struct DovecotBench {
    DovecotBench()
    {
        DovecotServer::Options options;
        options.users = {{"bench", "secret", ""}};
        server = std::make_unique<DovecotServer>(options);
        if (!server->Started())
            return;
        for (int i = 0; i < kMessages; ++i)
            server->AddMessage("bench", VelmoorBench::GeneratedMessage(i));
        std::string ignored;
        // The output isn't used; the call has Dovecot go through the newly filled INBOX once
        // before a pull is timed.
        server->Doveadm({"mailbox", "status", "-u", "bench", "messages", "INBOX"}, &ignored);
        // "SyncState *" makes mbsync keep its state inside the local mailbox, so deleting the mail
        // directory also forgets what was pulled. "FSync no" spares mbsync the forced writes to
        // disk, which makes it the faster peer to be held against.
        config = local.WriteFile(
            "mbsyncrc", "FSync no\n\nIMAPAccount bench\nHost 127.0.0.1\nPort " + std::to_string(server->ImapPort()) +
                            "\nUser bench\nPass secret\nSSLType None\nAuthMechs LOGIN\n\nIMAPStore remote\nAccount bench\n\n"
                            "MaildirStore local\nPath " + (local / "mail").string() + "/\nInbox " +
                            (local / "mail" / "INBOX").string() + "\n\nChannel pull\nFar :remote:\nNear :local:\n"
                            "Patterns INBOX\nCreate Near\nSync Pull\nSyncState *\n");
    }
    // The configuration is named explicitly so that no mbsync settings of the user running the
    // benchmark come into play; -a takes all channels, here just the one.
    bool Pull() { return RunCommand({"/usr/bin/mbsync", "-q", "-c", config.string(), "-a"}); }
    std::unique_ptr<DovecotServer> server;
    TempDir local;
    std::filesystem::path config;
};

DovecotBench& Dovecot()
{
    static DovecotBench instance;
    return instance;
}

void BM_MbsyncFirstPull(benchmark::State& state)
{
    DovecotBench& bench = Dovecot();
    if (!bench.server->Started()) {
        state.SkipWithError("Dovecot did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Removes messages and sync state together, without which the second iteration would find
        // nothing to pull. This happens with the timer stopped.
        std::filesystem::remove_all(bench.local / "mail");
        std::filesystem::create_directories(bench.local / "mail");
        state.ResumeTiming();
        if (!bench.Pull()) {
            state.SkipWithError("mbsync failed");
            return;
        }
    }
    state.counters["msg/s"] = benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MbsyncFirstPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MbsyncNoChangeRerun(benchmark::State& state)
{
    DovecotBench& bench = Dovecot();
    // The untimed pull brings the Maildir up to date whatever an earlier benchmark left there, so
    // the loop measures runs with nothing new.
    if (!bench.server->Started() || !bench.Pull()) {
        state.SkipWithError("Dovecot or mbsync failed");
        return;
    }
    for (auto _ : state) {
        if (!bench.Pull()) {
            state.SkipWithError("mbsync failed");
            return;
        }
    }
}
BENCHMARK(BM_MbsyncNoChangeRerun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The machine's load drifts between the two sides' runs by more than the goal's margin (mbsync's
// pull of the same messages has taken from 0.15 to 0.77 s): rounds of one first backup and one
// first pull side by side, the first of each round alternating, each round's ratio of rates; the
// median is the measure.
double& RoundsMedian()
{
    // Stays 0 until all rounds have succeeded, and PrintGoals takes 0 to mean that there is no
    // median to report.
    static double median = 0;
    return median;
}

void BM_FirstSideBySideRounds(benchmark::State& state)
{
    EWSBench& bench = Bench();
    DovecotBench& dovecot = Dovecot();
    if (!bench.server || bench.server->Port() == 0 || !dovecot.server->Started()) {
        state.SkipWithError("the replay stand-in or Dovecot did not start");
        return;
    }
    // Returns the seconds taken, or -1 if the side failed. No real duration is negative, so one
    // number carries both results.
    const auto timed = [](const auto& side) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = side();
        return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
    };
    const auto backup = [&] {
        // Created outside the timed call and still alive when it returns, so neither making nor
        // removing the folder is counted.
        TempDir folder;
        return timed([&] {
            auto store = bench.OpenStore(folder / "store.sqlite");
            if (!store || BackUpInbox(store) != kMessages)
                return false;
            store->CloseStore(nullptr, nullptr);
            return true;
        });
    };
    const auto pull = [&] {
        std::filesystem::remove_all(dovecot.local / "mail");
        std::filesystem::create_directories(dovecot.local / "mail");
        return timed([&] { return dovecot.Pull(); });
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        // The number of finished rounds decides who starts: the store in rounds 1, 3 and 5, mbsync
        // in 2 and 4.
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = oursFirst ? backup() : pull();
        const double second = oursFirst ? pull() : backup();
        if (first < 0 || second < 0) {
            state.SkipWithError("a backup or a pull failed");
            return;
        }
        // Both branches divide the pull's time by the backup's. As both sides move the same number
        // of messages, that equals the store's rate over mbsync's: a pull of 0.4 s beside a backup
        // of 1.0 s gives 0.40, short of the goal of 0.5.
        ratios.push_back(oursFirst ? second / first : first / second);
        state.counters["round" + std::to_string(ratios.size()) + "_ratio"] = ratios.back();
    }
    // A copy is sorted so that ratios keeps the order of the rounds. With five rounds the element
    // at index 2 is the median, and a single disturbed round can't move it far.
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    RoundsMedian() = sorted[sorted.size() / 2];
    state.counters["ratio_median"] = RoundsMedian();
}
BENCHMARK(BM_FirstSideBySideRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The rounds side by side are the measure whenever they ran.
    if (RoundsMedian() > 0)
        std::printf("BM_EWSFirstBackup %.2f x BM_MbsyncFirstPull's rate, median of the rounds side by side (goal 0.50 or "
                    "more: %s)\n",
                    RoundsMedian(), RoundsMedian() >= 0.5 ? "met" : "missed");
    else
        VelmoorBench::PrintRateGoal(t, "BM_EWSFirstBackup", "BM_MbsyncFirstPull", 0.5);
    // The floors are printed for orientation and have no goal. Dividing mbsync's time by the
    // floor's gives the floor's rate relative to mbsync: 0.4 s against 0.5 s prints 0.80. The line
    // is left out unless all three times are above zero, which also rules out a division by zero.
    const double requests = t.Seconds("BM_EWSGetItemRequestsFloor"), marked = t.Seconds("BM_EWSGetItemAndMarkFloor"),
                 peer = t.Seconds("BM_MbsyncFirstPull");
    if (requests > 0 && marked > 0 && peer > 0)
        std::printf("(floor: one HTTPS GetItem request per item alone %.2f x BM_MbsyncFirstPull's rate; with each item's "
                    "row update committed as the walk commits it %.2f x)\n",
                    peer / requests, peer / marked);
    VelmoorBench::PrintTimeGoal(t, "BM_EWSNoChangeRerun", "BM_MbsyncNoChangeRerun", 2);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
