#include "sources/imap/IMAPConnectionPool.h"

#include <openssl/evp.h>

#include <thread>

#include "platform/Thread.h"
#include "sources/imap/IMAPProtocolHandler.h"
#include "sources/imap/IMAPURL.h"

namespace DVIMAP {

namespace {

std::string SecretFingerprint(const IMAPRequest& request)
{
    std::string secrets = request.password;
    secrets += '\0';
    secrets += request.bearer;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(secrets.data(), secrets.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

void ReportError(const IMAPRequest& request, const std::string& text)
{
    if (request.errorBuffer)
        *request.errorBuffer = text;
}

}  // namespace

std::string IMAPConnectionKey(const IMAPServerAddress& address, const IMAPRequest& request)
{
    std::string key = address.scheme + "://" + address.host + ":" + std::to_string(address.port);
    for (const std::string* part : {&request.userName, &request.authorizationIdentity, &request.loginOptions}) {
        key += '\n';
        key += *part;
    }
    key += '\n' + std::to_string(static_cast<int>(request.useSSL)) + '\n' + SecretFingerprint(request);
    return key;
}

std::shared_ptr<IMAPConnectionPool> IMAPConnectionPool::Instance()
{
    static const std::shared_ptr<IMAPConnectionPool> pool = std::make_shared<IMAPConnectionPool>();
    return pool;
}

IMAPConnectionPool::~IMAPConnectionPool()
{
    CloseIdle();
}

CURLcode IMAPConnectionPool::Perform(const IMAPRequest& request)
{
    const std::string key = [&request] {
        IMAPServerAddress address;
        IMAPRequestState state;
        return ParseIMAPRequest(request, address, state) == CURLE_OK ? IMAPConnectionKey(address, request)
                                                                      : std::string();
    }();
    // A kept connection may have been dropped while it was idle (a server's idle log-out, a
    // router forgetting it) without the socket telling: its first request then fails before
    // the server answers anything, and runs once more on a new connection. An upload is not
    // repeated, as its data may have reached the server.
    for (int attempt = 0;; ++attempt) {
        std::string errorText;
        IMAPServerAddress address;
        IMAPRequestState state;
        CURLcode code = ParseIMAPRequest(request, address, state);
        if (code != CURLE_OK) {
            ReportError(request, errorText);
            return code;
        }
        std::unique_ptr<IMAPConnection> connection = attempt == 0 ? TakeIdle(key) : nullptr;
        const bool reused = connection != nullptr;
        if (!connection) {
            int number = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                number = opened_++;
            }
            connection = std::make_unique<IMAPConnection>(number, key);
            code = connection->Open(address, request, errorText);
            if (code != CURLE_OK) {
                ReportError(request, errorText);
                return code;
            }
        }
        const uint64_t heard = connection->ReceivedBytes();
        IMAPProtocolHandler handler(*connection, request, state, errorText);
        code = handler.Run();
        const bool dropped = code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING;
        if (reused && dropped && !request.upload && connection->ReceivedBytes() == heard) {
            connection->Close();
            continue;
        }
        ReportError(request, errorText);
        if (code == CURLE_OK)
            GiveBack(std::move(connection));
        else if (handler.AtRest())
            connection->Logout();
        else
            connection->Close();
        return code;
    }
}

boost::future<CURLcode> IMAPConnectionPool::PerformAsync(IMAPRequest request)
{
    boost::promise<CURLcode> promise;
    boost::future<CURLcode> result = promise.get_future();
    std::thread([self = shared_from_this(), request = std::move(request), promise = std::move(promise)]() mutable {
        DVPlatform::SetCurrentThreadName("IMAPRequest");
        promise.set_value(self->Perform(request));
    }).detach();
    return result;
}

std::unique_ptr<IMAPConnection> IMAPConnectionPool::TakeIdle(const std::string& key)
{
    for (;;) {
        std::unique_ptr<IMAPConnection> connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = idle_.find(key);
            if (found == idle_.end())
                return nullptr;
            connection = std::move(found->second);
            idle_.erase(found);
        }
        if (connection->StillUsable())
            return connection;
    }
}

void IMAPConnectionPool::GiveBack(std::unique_ptr<IMAPConnection> connection)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = connection->Key();
    idle_.emplace(key, std::move(connection));
}

size_t IMAPConnectionPool::IdleConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size();
}

void IMAPConnectionPool::CloseIdle()
{
    std::multimap<std::string, std::unique_ptr<IMAPConnection>> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing.swap(idle_);
    }
    for (auto& entry : closing)
        entry.second->Logout();
}

}  // namespace DVIMAP
