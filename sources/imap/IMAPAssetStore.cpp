#include "sources/imap/IMAPAssetStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "assets/OAuthTokenRefresher.h"
#include "assets/ServerConfiguration.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/OperationResultCode.h"
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "streams/security/SecureStorageKeys.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::ICancelable;
using DraveneCommon::ILogger;
using DraveneCommon::IProgressPresenter;
using namespace DraveneCommon;

namespace {

bool IsLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

}  // namespace

void LogIMAPLine(const std::shared_ptr<ILogger>& logger, const std::string& line)
{
    if (logger)
        logger->Log(DraveneStringUtilities::UTF8ToWide(line), true, true);
}

std::vector<std::string> SplitIMAPSecretLines(const std::string& secret)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < secret.size()) {
        const size_t feed = secret.find('\n', at);
        const size_t end = feed == std::string::npos ? secret.size() : feed;
        if (end > at)
            parts.push_back(secret.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

AutoCurlLock::AutoCurlLock(std::shared_ptr<IMAPAssetStoreInternal> connection, DVIMAP::IMAPRequest& request)
    : connection_(std::move(connection)), hold_(connection_->connectionLock), request_(request)
{
}

CURLcode AutoCurlLock::Perform()
{
    return connection_->pool->Perform(request_);
}

boost::future<CURLcode> AutoCurlLock::PerformAsync(DVIMAP::IMAPRequest request)
{
    return connection_->pool->PerformAsync(std::move(request));
}

IMAPAssetStore::IMAPAssetStore(std::shared_ptr<ServerConfiguration> configuration, const std::u16string& displayName,
                               const std::u16string& databasePath, int storeType)
    : ServerAssetStoreBase(u"", displayName, storeType, databasePath), configuration_(std::move(configuration))
{
    if (configuration_)
        storePath = DraveneStringUtilities::UTF8ToWide(configuration_->ServerHostName);
}

IMAPAssetStore::~IMAPAssetStore() = default;

std::shared_ptr<ServerConfiguration> IMAPAssetStore::GetServerConfiguration()
{
    return configuration_;
}

void IMAPAssetStore::SetServerConfiguration(std::shared_ptr<ServerConfiguration> configuration)
{
    configuration_ = std::move(configuration);
    storePath = configuration_ ? DraveneStringUtilities::UTF8ToWide(configuration_->ServerHostName) : u"";
}

void IMAPAssetStore::SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher)
{
    refresher_ = std::move(refresher);
}

int IMAPAssetStore::RelocateStore(const LocationList& locations)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return OperationFailed;
    for (const auto& location : locations) {
        if (auto configuration = std::dynamic_pointer_cast<ServerConfiguration>(location)) {
            SetServerConfiguration(configuration);
            return OperationSuccess;
        }
    }
    return OperationFailed;
}

std::string IMAPAssetStore::ServerURL(const std::string& mailboxPath)
{
    if (!configuration_)
        return {};
    return std::string(configuration_->SSLTSLType == SecuritySSLTLS ? "imaps://" : "imap://") +
           configuration_->ServerHostName + ":" + std::to_string(configuration_->Port) + "/" + mailboxPath;
}

void IMAPAssetStore::SetIMAPLoginOptions(DVIMAP::IMAPRequest& request, const std::string& userName,
                                         const std::string& secret)
{
    const size_t at = userName.find('@');
    if (connection_->loginMode.load() == 2 && at != std::string::npos) {
        request.authorizationIdentity = userName;
        request.userName = userName.substr(0, at);
    } else {
        request.authorizationIdentity.clear();
        request.userName = userName;
    }
    request.password.clear();
    request.bearer.clear();
    if (configuration_->AuthenticationType == AuthenticationOAuth2)
        request.bearer = secret;
    else
        request.password = secret;
    // Mode 0 means "encrypted": a STARTTLS that a man in the middle strips must not send the
    // password in clear, so only loopback servers may answer without it. Negative modes are the
    // user's explicit choice of no encryption.
    const int security = configuration_->SSLTSLType;
    if (security >= SecurityStartTLS)
        request.useSSL = CURLUSESSL_ALL;
    else if (security == SecurityPlain)
        request.useSSL = IsLoopbackHost(configuration_->ServerHostName) ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    else
        request.useSSL = CURLUSESSL_NONE;
    request.lowSpeedLimit = slowAnswerBytes_;
    request.lowSpeedTime = slowAnswerSeconds_;
    request.tcpKeepAlive = true;
    if (configuration_->ReadTimeout > 0) {
        request.tcpKeepIdle = configuration_->ReadTimeout;
        request.tcpKeepInterval = 10;
    }
}

void IMAPAssetStore::InstallCancelHook(DVIMAP::IMAPRequest& request, const std::shared_ptr<ICancelable>& cancel)
{
    if (!cancel)
        return;
    request.progress = [cancel](int64_t, int64_t, int64_t, int64_t) { return cancel->IsCancelled() ? 1 : 0; };
}

int IMAPAssetStore::MapIMAPCurlResult(CURLcode code, const std::shared_ptr<ILogger>& logger)
{
    switch (code) {
    case CURLE_OK:
    case CURLE_REMOTE_FILE_NOT_FOUND: return OperationSuccess;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return 4;
    case CURLE_ABORTED_BY_CALLBACK: return OperationCancelled;
    case CURLE_LOGIN_DENIED: LogIMAPLine(logger, "[Error] Failed to login into IMAP Server."); return 5;
    case CURLE_USE_SSL_FAILED:
        LogIMAPLine(logger, "[Error] The server offers no encrypted connection, so the password was not sent. "
                            "Choose SSL/TLS or STARTTLS for this account, or no encryption if you accept it.");
        return OperationFailed;
    default:
        LogIMAPLine(logger, std::string("[Error] CURL error: ") + curl_easy_strerror(code));
        return OperationFailed;
    }
}

int IMAPAssetStore::Authenticate(const std::string& userName, std::string& secret,
                                 const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<ILogger>& logger)
{
    if (!configuration_)
        return OperationFailed;
    DVIMAP::IMAPRequest request;
    request.url = ServerURL("");
    request.customRequest = "CAPABILITY";
    auto response = std::make_shared<std::string>();
    auto refusal = std::make_shared<std::string>();
    request.headerSink = CollectShortLines(*response, kMaxIMAPAnswerLineBytes, kMaxIMAPAnswerBytes,
                                           IMAPOverlongLine::FailCommand, "CAPABILITY", refusal);
    request.errorBuffer = std::make_shared<std::string>();
    InstallCancelHook(request, cancel);
    const bool oauth = configuration_->AuthenticationType == AuthenticationOAuth2;
    std::vector<std::string> parts;
    std::string accessToken;
    // A provider that rotates refresh tokens hands the new one back; both are stored together.
    std::string storedRefreshToken;
    if (oauth) {
        parts = SplitIMAPSecretLines(secret);
        if (parts.size() != 2 || !refresher_)
            return OperationFailed;
        accessToken = parts[1];
        storedRefreshToken = parts[0];
        const int refreshed = refresher_->RefreshToken(parts[0], accessToken, logger);
        if (refreshed != 0)
            return refreshed;
        SetIMAPLoginOptions(request, userName, accessToken);
    } else {
        SetIMAPLoginOptions(request, userName, secret);
    }
    // The login is checked on a connection of its own: an idle one of the same credentials
    // would answer without logging in again.
    DVIMAP::IMAPConnectionPool pool;
    // An answer the program refused is no network failure: its reason is what the user needs.
    const auto perform = [&]() {
        const CURLcode code = pool.Perform(request);
        if (code == CURLE_WRITE_ERROR && !refusal->empty()) {
            LogRefusedAnswer(logger, *refusal);
            return int(OperationFailed);
        }
        return MapIMAPCurlResult(code, logger);
    };
    int result = perform();
    const size_t at = userName.find('@');
    if (connection_->loginMode.load() == 0) {
        if (result == 5 && at != std::string::npos) {
            // Some servers want the bare user name with the whole address as authorisation identity.
            request.authorizationIdentity = userName;
            request.userName = userName.substr(0, at);
            response->clear();
            refusal->clear();
            result = perform();
            if (result == 0)
                connection_->loginMode = 2;
        } else if (result == 0) {
            connection_->loginMode = 1;
        }
    }
    if (result == 0 && (connection_->capabilities.load() & DVIMAP::IMAPCapabilityRead) == 0)
        connection_->capabilities = DVIMAP::ParseIMAPCapabilityWords(*response);
    if (oauth && (accessToken != parts[1] || storedRefreshToken != parts[0]))
        secret = parts[0] + "\n" + accessToken;
    return result;
}

int IMAPAssetStore::Check(const std::string& account, const std::string& secret,
                          const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& context)
{
    std::string checked = secret;
    const int result = Authenticate(account, checked, cancel, std::static_pointer_cast<ILogger>(context));
    if (checked != secret)
        connection_->renewedSecret = checked;
    return result;
}

int IMAPAssetStore::Login(bool interactive, const std::shared_ptr<ICancelable>& cancel,
                          const std::shared_ptr<ILogger>& logger)
{
    if (!configuration_)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> hold(connection_->connectionLock);
    LogIMAPLine(logger, "Performing login.");
    int result = OperationFailed;
    if (configuration_->credentialsInToken) {
        DecodeBase64AndSplit(configuration_->AuthenticationToken, connection_->userName, connection_->secret);
        result = Authenticate(connection_->userName, connection_->secret, cancel, logger);
    } else {
        std::string service;
        DecodeBase64AndSplit(configuration_->AuthenticationToken, service, connection_->userName);
        std::string key = configuration_->AuthenticationToken;
        connection_->renewedSecret.clear();
        ISecureStorage* keychain = GetSecureKeychainStorage();
        const auto self = std::dynamic_pointer_cast<CredentialVerifier>(shared_from_this());
        const int answer = keychain != nullptr
                               ? keychain->GetValue(key, connection_->secret, self, interactive, false, cancel, logger)
                               : 1;
        if (answer == 0 && !connection_->renewedSecret.empty()) {
            connection_->secret = connection_->renewedSecret;
            keychain->SetValue(key, connection_->secret);
        }
        connection_->renewedSecret.clear();
        credentialStatus_ = answer;
        if (answer == 1)
            LogIMAPLine(logger, "[Error] Secure KeyChain Access Denied. Please allow Velmoor to access KeyChain "
                                "when prompted.");
        if (cancel && cancel->IsCancelled())
            return OperationCancelled;
        if (answer == 1 || answer == 4)
            result = 5;
        else if (answer == 5)
            result = 4;
        else if (answer == 0)
            result = OperationSuccess;
        else
            result = OperationFailed;
    }
    if (result == OperationSuccess)
        LogIMAPLine(logger, "[Success] Login succeeded.");
    else if (result == 4)
        LogIMAPLine(logger, "[Network issue]");
    else if (result != OperationCancelled)
        LogIMAPLine(logger, "[Failed] Login failed.");
    return result;
}

int IMAPAssetStore::RunCommand(const IMAPCommandBody& command, const std::string& mailboxPath,
                               const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<ILogger>& logger)
{
    if (!configuration_)
        return OperationFailed;
    DVIMAP::IMAPRequest request;
    AutoCurlLock lock(connection_, request);
    request.url = ServerURL(mailboxPath);
    InstallCancelHook(request, cancel);
    request.errorBuffer = connection_->errorBuffer;
    const auto credentials = [this](DVIMAP::IMAPRequest& target) {
        const auto parts = SplitIMAPSecretLines(connection_->secret);
        SetIMAPLoginOptions(target, connection_->userName, parts.size() == 2 ? parts[1] : connection_->secret);
    };
    credentials(request);
    connection_->errorBuffer->clear();
    CURLcode code = command(lock);
    // A mailbox the server refuses to select (\Noselect, gone, no rights) is no login problem:
    // no new login and no password prompt for it.
    if (code == CURLE_LOGIN_DENIED && *connection_->errorBuffer == "Select failed")
        return OperationFailed;
    if (code == CURLE_LOGIN_DENIED) {
        const int login = Login(true, cancel, logger);
        if (login != OperationSuccess)
            return login;
        credentials(request);
        connection_->errorBuffer->clear();
        code = command(lock);
        if (code == CURLE_LOGIN_DENIED && *connection_->errorBuffer == "Select failed")
            return OperationFailed;
    }
    // An answer the program refused is no network failure: its reason is what the user needs.
    // A refused or too slow answer is the server's fault, said once with the server named: no
    // second line calls it a network error.
    if (code == CURLE_WRITE_ERROR && connection_->errorBuffer->rfind(kIMAPRefusedAnswer, 0) == 0) {
        LogRefusedAnswer(logger, *connection_->errorBuffer);
        return OperationFailed;
    }
    // Too slow an answer is a network failure (the run may try again later), named once.
    if (code == CURLE_OPERATION_TIMEDOUT && connection_->errorBuffer->rfind(DVIMAP::kIMAPSlowAnswer, 0) == 0) {
        LogRefusedAnswer(logger, *connection_->errorBuffer);
        return MapIMAPCurlResult(code, nullptr);
    }
    if (code != CURLE_OK && code != CURLE_ABORTED_BY_CALLBACK)
        LogIMAPLine(logger, std::string("[Error] Following network-error occurred while processing IMAP server "
                                        "request. Will retry shortly: ") +
                                curl_easy_strerror(code));
    return MapIMAPCurlResult(code, logger);
}

void IMAPAssetStore::SetSlowAnswerFloor(long bytesPerSecond, long seconds)
{
    slowAnswerBytes_ = bytesPerSecond;
    slowAnswerSeconds_ = seconds;
}

void IMAPAssetStore::LogRefusedAnswer(const std::shared_ptr<ILogger>& logger, const std::string& reason)
{
    LogIMAPLine(logger, "[Error] " + reason + " (server " + (configuration_ ? configuration_->ServerHostName : "") +
                            ").");
}

uint16_t IMAPAssetStore::GetCapabilities()
{
    if ((connection_->capabilities.load() & DVIMAP::IMAPCapabilityRead) == 0)
        Login(false, nullptr, nullptr);
    return connection_->capabilities.load();
}

std::shared_ptr<IMAPAssetFolder> IMAPAssetStore::GetINBOXFolder()
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return inbox_;
}

int IMAPAssetStore::GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<ICancelable>,
                                            std::shared_ptr<ILogger>, std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    folder.reset();
    if (assetType != 2 || !inbox_)
        return OperationFailed;
    folder = inbox_;
    return OperationSuccess;
}

void IMAPAssetStore::CreateTables()
{
    if (database == nullptr)
        return;
    // A backup run commits the sync state once per folder and once per group of handed-over
    // messages; with a rollback journal and full synchronisation each commit waits for several
    // flushes of the disk, which costs more than the network on a local server. With a write-ahead
    // log every commit stays atomic and survives a crash of the program. A power loss can take
    // back only the newest commits, whole and in order, and the database stays consistent: either
    // a folder's new FolderStatus and the pending rows written with it are both gone (the next run
    // searches the folder again) or only outcome groups are gone (their messages stay pending and
    // are offered again). No message is skipped because a commit was lost.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database,
                 "CREATE TABLE IF NOT EXISTS `IMAPAssetStore.FolderAssetHistory`(FOLDERUID TEXT, MESSAGEID INTEGER, "
                 "STATUS INTEGER, UNIQUE(FOLDERUID, MESSAGEID))",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(database,
                 "CREATE TABLE IF NOT EXISTS `IMAPAssetStore.FolderStatus`(FOLDERUID TEXT, NEXTMESSAGEUID INTEGER, "
                 "LASTCOUNT INTEGER, UNIQUE(FOLDERUID))",
                 nullptr, nullptr, nullptr);
}

int IMAPAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                              std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger, bool create,
                              bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    credentialStatus_ = 0;
    try {
        if (isOpen)
            return OperationSuccess;
        const int base = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (base != OperationSuccess)
            return base;
        if (!configuration_) {
            if (logger)
                logger->Log(u"[Error] Failed to connect to IMAP as server configuration not provided.", false, true);
            return OperationFailed;
        }
        const std::string connecting = "Connecting to the server : " + configuration_->ServerHostName;
        if (progress)
            progress->SetProgressText(DraveneStringUtilities::UTF8ToWide(connecting));
        LogIMAPLine(logger, connecting);
        const int login = Login(prompt, cancel, logger);
        if (login != OperationSuccess)
            return login;
        CreateTables();
        storePath = DraveneStringUtilities::UTF8ToWide(connection_->userName);
        const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
        if (prepared == OperationSuccess || prepared == OperationDoneWithWarnings) {
            isOpen = true;
            PostStoreOpenNotification();
            return OperationSuccess;
        }
        isOpen = false;
        SetRootFolder(nullptr);
        return prepared;
    } catch (const std::exception&) {
        return OperationFailed;
    }
}

int IMAPAssetStore::CloseStore(std::shared_ptr<IProgressPresenter> progress, std::shared_ptr<ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    DisableAutoupdateNotifications();
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen) {
        if (progress)
            progress->SetSecondaryText(u"Logging Out !");
        AssetStoreBase::CloseStore(progress, cancel);
    }
    return OperationSuccess;
}


}  // namespace DraveneMIMEEngineCommon
