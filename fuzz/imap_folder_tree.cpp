// An IMAP account whose server answers from the input: the IMAP store opens it over a loopback
// server, builds its folder tree from the LIST (and STATUS) answer, reads each mailbox's status
// from STATUS or EXAMINE, lists UIDs from the SEARCH answer and walks each selectable mailbox with
// fetches answered from the input. Checked: the open and the walks end; the tree has no folder
// twice and is no deeper than the store's bound; walks hand out no more items than the SEARCH
// answer has bytes.
//
// Layout: sections split by a line "@@": the LIST answer, the STATUS answer, the SELECT/EXAMINE
// answer, the SEARCH answer, the FETCH answer (untagged lines; the server adds the tagged OK).
// A first section beginning "+" selects a server with LIST-STATUS and SPECIAL-USE.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorageKeys.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The answers of the current input, read by the server's connection threads.
struct Answers {
    std::mutex lock;
    bool extended = false;
    std::array<std::string, 5> sections;
};

Answers& Current()
{
    static Answers answers;
    return answers;
}

bool Has(const std::string& line, const char* part)
{
    return line.find(part) != std::string::npos;
}

// The reply to one client line. A reply that holds a literal closes the connection after it:
// a literal longer than what follows would otherwise keep the client waiting for its bytes.
std::string Reply(const std::string& line, bool& close)
{
    const std::string tag = line.substr(0, line.find(' '));
    const std::string command = line.size() > tag.size() ? line.substr(tag.size() + 1) : std::string();
    Answers& answers = Current();
    std::lock_guard<std::mutex> hold(answers.lock);
    std::string body;
    if (command == "CAPABILITY") {
        body = answers.extended ? "* CAPABILITY IMAP4rev1 LIST-STATUS SPECIAL-USE UIDPLUS\r\n"
                                : "* CAPABILITY IMAP4rev1\r\n";
    } else if (command == "LOGOUT") {
        close = true;
        return "* BYE bye\r\n" + tag + " OK bye\r\n";
    } else if (Has(command, "LIST ")) {
        body = answers.sections[0];
    } else if (Has(command, "STATUS ")) {
        body = answers.sections[1];
    } else if (Has(command, "SELECT ") || Has(command, "EXAMINE ")) {
        body = answers.sections[2];
    } else if (Has(command, "SEARCH")) {
        body = answers.sections[3];
    } else if (Has(command, "FETCH ")) {
        body = answers.sections[4];
    }
    if (!body.empty() && body.back() != '\n')
        body += "\r\n";
    close = body.find('{') != std::string::npos;
    return body + tag + " OK done\r\n";
}

void SendAll(int fd, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// One client: the greeting, then a reply to each line. A client silent for a while is let go,
// so an answer the client cannot finish reading costs that wait and no more.
void Serve(int client)
{
    SendAll(client, "* OK fuzz server ready\r\n");
    std::string buffer;
    for (bool open = true; open;) {
        pollfd descriptor{client, POLLIN, 0};
        if (::poll(&descriptor, 1, 300) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        for (size_t feed; open && (feed = buffer.find('\n')) != std::string::npos;) {
            std::string line = buffer.substr(0, feed);
            buffer.erase(0, feed + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            bool close = false;
            SendAll(client, Reply(line, close));
            open = !close;
        }
    }
    ::close(client);
}

int ServerPort()
{
    static const int port = [] {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(listener, 16);
        std::thread([listener] {
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client >= 0)
                    std::thread(Serve, client).detach();
            }
        }).detach();
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

std::shared_ptr<ServerConfiguration> Account()
{
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerHostName = "127.0.0.1";
    configuration->Port = ServerPort();
    configuration->ServerType = 19;
    configuration->SSLTSLType = SecurityPlain;
    configuration->credentialsInToken = true;
    configuration->AuthenticationToken = JoinAndEncodeBase64("alice", "secret");
    return configuration;
}

// Visits the tree; a folder met twice or a tree deeper than the store's bound ends the run.
void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen,
           std::vector<std::shared_ptr<IMAPAssetFolder>>& mailboxes)
{
    if (depth > 130 || !seen.insert(folder.get()).second)
        std::abort();
    if (auto mailbox = std::dynamic_pointer_cast<IMAPAssetFolder>(folder))
        mailboxes.push_back(mailbox);
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen, mailboxes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        Answers& answers = Current();
        std::lock_guard<std::mutex> hold(answers.lock);
        answers.sections = {};
        size_t at = 0;
        for (size_t i = 0; i < answers.sections.size() && at <= input.size(); ++i) {
            size_t end = input.find("\n@@\n", at);
            if (end == std::string::npos || i + 1 == answers.sections.size())
                end = input.size();
            answers.sections[i] = input.substr(at, end - at + (end < input.size() ? 1 : 0));
            at = end + 4;
        }
        answers.extended = !answers.sections[0].empty() && answers.sections[0][0] == '+';
        if (answers.extended)
            answers.sections[0].erase(0, 1);
    }

    auto store = std::make_shared<IMAPAssetStore>(Account(), u"Fuzz IMAP", u"", 19);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    std::set<const IAssetFolder*> seen;
    std::vector<std::shared_ptr<IMAPAssetFolder>> mailboxes;
    if (auto root = store->GetRootFolder(0))
        Visit(root, 0, seen, mailboxes);
    const size_t searchBytes = Current().sections[3].size();
    size_t walked = 0;
    for (const auto& mailbox : mailboxes) {
        if (mailbox->GetAttributes() & IMAPAttributeNoSelect)
            continue;
        if (++walked > 3)
            break;
        std::vector<uint32_t> uids;
        mailbox->UIDsFrom(nullptr, nullptr, 1, uids);
        auto iterator = mailbox->GetAssetIterator(0, nullptr, nullptr, nullptr);
        if (!iterator || iterator->Initialize() != 0)
            continue;
        size_t steps = 0;
        for (; iterator->IsValid(); iterator->Increment()) {
            if (++steps > searchBytes + 1)
                std::abort();  // more items than the SEARCH answer can list
            iterator->Dereference();
        }
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
