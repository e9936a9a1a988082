/*
 * Carries out folder operations on an FTP or SFTP server by sending raw commands through one
 * shared libcurl handle. Each operation checks its paths, asks whether the server announces UTF-8,
 * and passes its commands to RunCommands. That takes the handle under the lock, performs the
 * request, records the outcome for the user and returns the reply lines, from which FEAT and MLST
 * answers are parsed. Listings arrive as a body instead and go through the line parser. The
 * recursive mutex guards the handle, the password, the cached feature text and the last error, and
 * is taken again by nested calls.
 */
#include "cloud/ftp/FTPServerDrive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "cloud/ftp/FTPFileStream.h"
#include "cloud/ftp/FTPListParser.h"
#include "cloud/ftp/FTPLoginErrorText.h"
#include "cloud/ftp/FTPOutcome.h"
#include "cloud/ftp/FTPPathText.h"
#include "cloud/ftp/FTPReplyCollector.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string LowerText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Feeds the server's reply lines, as libcurl passed them on, to a collector.
void CollectReplyLines(const std::string& headers, FTPReplyCollector& collector)
{
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        // The line feed stays with its line, because FTPMLSTEntryType finds entry lines by it.
        end = end == std::string::npos ? headers.size() : end + 1;
        collector.AddLine(headers.data() + start, end - start);
        start = end;
    }
}

// "/a/b" → "/a" and "b"; "/a" → "/" and "a".
void SplitLastName(const std::u16string& path, std::u16string& parent, std::u16string& name)
{
    std::u16string trimmed = path;
    // Stops at one character so that the root "/" is not trimmed to nothing.
    while (trimmed.size() > 1 && trimmed.back() == u'/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind(u'/');
    if (slash == std::u16string::npos) {
        parent.clear();
        name = trimmed;
        return;
    }
    parent = slash == 0 ? u"/" : trimmed.substr(0, slash);
    name = trimmed.substr(slash + 1);
}

std::u16string JoinFTPPath(const std::u16string& handled, const std::u16string& component)
{
    if (handled.empty())
        return component;
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    if (handled.back() == u'/')
        return handled + component;
    return handled + u'/' + component;
}

}  // namespace

FTPServerDrive::FTPServerDrive(std::string host, int32_t port, int32_t connectionKind, const std::string& userName,
                               std::string password, const std::string& serviceId)
    : FTPDrive(std::move(host), port, connectionKind, JoinAndEncodeBase64(serviceId, userName)),
      password_(std::move(password)), hostKeys_(std::make_shared<FTPHostKeyCheck>())
{
}

FTPServerDrive::FTPServerDrive(std::string host, int32_t port, int32_t connectionKind, std::string credentialKey)
    : FTPDrive(std::move(host), port, connectionKind, std::move(credentialKey)),
      hostKeys_(std::make_shared<FTPHostKeyCheck>())
{
}

FTPServerDrive::~FTPServerDrive() = default;

std::string FTPServerDrive::GetBaseURL() const
{
    const char* scheme = connectionKind_ == FTPImplicitTLS ? "ftps://" : connectionKind_ == FTPSFTP ? "sftp://" : "ftp://";
    return scheme + host_ + ":" + std::to_string(port_);
}

std::string FTPServerDrive::GetUserName() const
{
    std::string service, user;
    // The user name is not kept in a field: it is recovered from the credential key, which the
    // set-up constructor builds from service id and user name.
    DecodeBase64AndSplit(credentialKey_, service, user);
    return user;
}

FTPConnection FTPServerDrive::GetConnection()
{
    FTPConnection connection;
    connection.kind = connectionKind_;
    connection.userName = GetUserName();
    // The same checker serves GetUnknownHostKeyFingerprint and AcceptHostKey, so it is shared with
    // the connection rather than created anew.
    connection.hostKeys = hostKeys_;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    connection.password = password_;
    // A held password wins over the key chain. One read from the key chain goes only into this
    // connection, not into password_, so the next call reads it again. Without a user name the key
    // chain is not asked.
    if (connection.password.empty() && !connection.userName.empty()) {
        if (ISecureStorage* keychain = GetSecureKeychainStorage()) {
            std::string key = credentialKey_;
            keychain->GetValue(key, connection.password, nullptr, false, false, nullptr, nullptr);
        }
    }
    return connection;
}

bool FTPServerDrive::SaveCredentials()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ISecureStorage* keychain = GetSecureKeychainStorage();
    // A drive made from a stored configuration holds no password; returning here keeps it from
    // replacing the key chain entry with an empty one.
    if (password_.empty() || keychain == nullptr)
        return false;
    return keychain->SetValue(credentialKey_, password_) == SecureStorageSuccess;
}

std::string FTPServerDrive::GetUnknownHostKeyFingerprint() const
{
    return hostKeys_->UnknownFingerprint();
}

void FTPServerDrive::AcceptHostKey(const std::string& fingerprint)
{
    hostKeys_->Accept(fingerprint);
}

CurlHandleLock FTPServerDrive::AcquireHandle()
{
    // Covers the creation of the handle as well as its set-up. GetConnection locks the same mutex
    // again further down, which works only because it is recursive.
    std::lock_guard<std::recursive_mutex> creating(lock_);
    if (!handle_)
        handle_ = std::make_shared<CurlW>();
    CurlHandleLock hold(lock_, handle_);
    hold->Prepare(GetBaseURL(), "");
    CURL* easy = hold.Easy();
    // The TLS level, the host-key check and the connect time-out apply with and without a user
    // name: an anonymous "TLS required" space must not fall back to plain FTP.
    ApplyFTPConnection(easy, GetConnection());
    // Cleared so that an earlier failure's text is not reported for this request. libcurl keeps
    // the buffer's address, not a copy, so it has to be a member rather than a local.
    errorText_[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    return hold;
}

FTPServerDrive::Reply FTPServerDrive::RunCommands(const std::vector<std::string>& commands, bool announceUTF8,
                                                  const std::shared_ptr<DVDataStreamOut>& listing,
                                                  const std::string& urlPath)
{
    CurlHandleLock hold = AcquireHandle();
    CURL* easy = hold.Easy();
    Reply reply;
    if (easy == nullptr) {
        reply.result = CURLE_FAILED_INIT;
        return reply;
    }
    // Owns the command list until the request is over, since libcurl does not copy it.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote(nullptr, curl_slist_free_all);
    auto append = [&quote](const std::string& command) {
        curl_slist* grown = curl_slist_append(quote.get(), command.c_str());
        if (grown != nullptr) {
            // For a non-empty list, append returns the same head it was given. Resetting without
            // releasing first would free the very list that was just extended.
            quote.release();
            quote.reset(grown);
        }
    };
    // Servers that always speak UTF-8 may list the feature and still refuse the option
    // (pyftpdlib answers 501): the leading asterisk lets the command go on after a refusal.
    if (announceUTF8)
        append("*OPTS UTF8 ON");
    for (const auto& command : commands)
        append(command);
    if (quote)
        curl_easy_setopt(easy, CURLOPT_QUOTE, quote.get());
    // A CWD among the quoted commands moves the server's working folder without libcurl knowing:
    // a later request on the same connection would list or fetch in that folder instead of the
    // one its URL names. Such a connection is not kept.
    const bool movesFolder = std::any_of(commands.begin(), commands.end(),
                                         [](const std::string& command) { return command.rfind("CWD ", 0) == 0; });
    if (movesFolder)
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    if (!urlPath.empty()) {
        const std::string url = GetBaseURL() + urlPath;
        // libcurl copies the URL string, so the local may go out of scope before Perform.
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    }
    // Replies on the control connection reach libcurl's header output, which is where
    // QueryFeatures and GetEntryInfo look for their answers.
    auto headers = std::make_shared<DVStringData>();
    reply.result = hold->Perform(listing, nullptr, {}, headers);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.code);
    // The handle outlives this call while the list is freed on return; left set, the option would
    // point to freed memory.
    curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
    reply.headers = *headers->Data();
    lastResult_ = reply.result;
    // Runs while `hold` is still alive, so the owner's status callback is called from inside the
    // request, before the handle is given up.
    ReportOutcome(reply.result, std::string(errorText_, strnlen(errorText_, sizeof(errorText_))));
    if (reply.result != CURLE_OK && connectionKind_ == FTPSFTP && !GetUnknownHostKeyFingerprint().empty())
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FTPServerDrive::RunCommands - unknown host key %s\n",
               GetUnknownHostKeyFingerprint().c_str());
    return reply;
}

std::string FTPServerDrive::GetFeatureText()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return featureText_;
}

std::string FTPServerDrive::GetLastErrorText()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return std::string(errorText_, strnlen(errorText_, sizeof(errorText_)));
}

bool FTPServerDrive::LastFailureIsUntrustedCertificate()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return lastResult_ == CURLE_PEER_FAILED_VERIFICATION;
}

void FTPServerDrive::ReportOutcome(CURLcode result, const std::string& reason)
{
    const auto status = FTPOutcomeStatus(result);
    // Results such as CURLE_ABORTED_BY_CALLBACK say nothing about the server, so the texts and
    // status from the previous request stay as they are.
    if (!status)
        return;
    // A space saved as "Plain Text" before it took the TLS a server offers meets the server's own
    // certificate only now: its status and its backups say so, as the sign-in form would.
    const std::string said = reason.empty() ? curl_easy_strerror(result) : reason;
    if (result == CURLE_PEER_FAILED_VERIFICATION)
        SetFailureText(FTPLoginErrorText(connectionKind_, true, said));
    else
        SetFailureText({});
    // A backup that could not write its items names the location with this reason. A file that
    // is not there is an answer, not a refusal: looking for one is routine.
    const bool answered = result == CURLE_OK || result == CURLE_REMOTE_FILE_NOT_FOUND ||
                          result == CURLE_FTP_COULDNT_RETR_FILE || result == CURLE_BAD_DOWNLOAD_RESUME ||
                          result == CURLE_REMOTE_FILE_EXISTS;
    // CURLE_LOGIN_DENIED yields the refused-login text, CURLE_COULDNT_CONNECT the not-reached
    // text, and CURLE_QUOTE_ERROR the refused-request text. An answered request empties it.
    SetRequestFailureText(answered ? std::string()
                                   : FTPRequestFailureText(*status != DVNetwork::Unreachable,
                                                           *status == DVNetwork::AuthorizationFailed, said));
    if (statusCallback)
        statusCallback(*status);
}

bool FTPServerDrive::QueryFeatures(bool* hasMLST)
{
    std::string features = GetFeatureText();
    // Empty text means FEAT has not succeeded yet, so a failed query is repeated at the next call,
    // while a successful one is answered from the cache.
    if (features.empty()) {
        const Reply reply = RunCommands({"FEAT"}, false);
        FTPReplyCollector collector("211");
        CollectReplyLines(reply.headers, collector);
        if (reply.result != CURLE_OK || !collector.IsDone())
            return false;
        // Lower-cased once here so that the searches for "mlst" and "utf8" match whatever case the
        // server uses.
        features = LowerText(collector.Text());
        std::lock_guard<std::recursive_mutex> hold(lock_);
        featureText_ = features;
    }
    if (hasMLST != nullptr)
        *hasMLST = features.find("mlst") != std::string::npos;
    return true;
}

bool FTPServerDrive::CheckConnection()
{
    // Quote commands are sent after the login, so success shows that connecting, logging in and
    // one command all worked.
    return RunCommands({"NOOP"}, false).result == CURLE_OK;
}

bool FTPServerDrive::AnnouncesUTF8()
{
    // A failed FEAT query counts as no UTF-8 support; the operation then goes ahead without the
    // OPTS command.
    return QueryFeatures(nullptr) && GetFeatureText().find("utf8") != std::string::npos;
}

bool FTPServerDrive::GetEntryInfo(const std::u16string& path, bool& isDirectory)
{
    // The root is taken to exist without asking the server, and isDirectory keeps the value the
    // caller gave it.
    if (path.empty() || path == u"/")
        return true;
    if (!IsSafeFTPPath(path))
        return false;
    const bool utf8 = AnnouncesUTF8();
    const Reply reply = RunCommands({"MLST " + FTPCommandPath(path)}, utf8);
    FTPReplyCollector collector("250");
    CollectReplyLines(reply.headers, collector);
    if (reply.result != CURLE_OK || !collector.IsDone())
        return false;
    // An entry whose type is neither "dir" nor "file" counts as not found, and isDirectory is left
    // alone.
    switch (FTPMLSTEntryType(collector.Text())) {
    case FTPEntryType::Directory: isDirectory = true; return true;
    case FTPEntryType::File: isDirectory = false; return true;
    default: return false;
    }
}

std::vector<FTPListEntry> FTPServerDrive::ListContents(const std::u16string& directory)
{
    if (!IsSafeFTPPath(directory))
        throw std::runtime_error("FTPDrive::ListContents - unable to get list of directories");
    const bool utf8 = AnnouncesUTF8();
    std::string urlPath = FTPURLPath(directory);
    // The trailing slash makes libcurl list the folder; without it the last segment would be
    // fetched as a file. The leading one separates the path from the port: "a" becomes "/a/", and
    // an empty path becomes "/".
    if (urlPath.empty() || urlPath.back() != '/')
        urlPath += '/';
    if (urlPath.front() != '/')
        urlPath.insert(urlPath.begin(), '/');
    auto body = std::make_shared<DVStringData>();
    const Reply reply = RunCommands({}, utf8, body, urlPath);
    // Failure is thrown rather than returned, so callers can tell it from an empty folder.
    if (reply.result != CURLE_OK) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FTPDrive::GetContents - Directory does not exist on server [%ld]\n",
               reply.code);
        throw std::runtime_error("FTPDrive::ListContents - unable to get list of directories");
    }
    std::vector<FTPListEntry> entries;
    const std::string& text = *body->Data();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // The parser takes a 32-bit length, so an overlong line is cut rather than wrapped to a
        // negative number.
        const size_t length = std::min<size_t>(end - start, INT32_MAX);
        DraveneMIMEEngineCommon::FTPListLineEntry parsed;
        if (ParseFTPListLine(&parsed, text.data() + start, static_cast<int32_t>(length)) == 1) {
            // The parsed name points into the body and has no terminator of its own, hence the
            // copy by length.
            const std::string name(parsed.name, static_cast<size_t>(parsed.nameLength));
            if (IsUsableFTPListName(name)) {
                std::u16string wide = DraveneStringUtilities::UTF8ToUTF16(name);
                if (!wide.empty())
                    entries.push_back({std::move(wide), parsed.tryCWD == 1});
            }
        }
        // CR LF counts as one break: in "a\r\nb" the CR is at 1, start moves to 2, finds the LF
        // and goes on to 3.
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return entries;
}

bool FTPServerDrive::CreateDirectories(const std::u16string& path, bool recursive)
{
    if (!IsSafeFTPPath(path))
        return false;
    const bool utf8 = AnnouncesUTF8();
    if (!recursive) {
        std::u16string parent, name;
        SplitLastName(path, parent, name);
        // libcurl stops at the first refused command without an asterisk, so MKD is not sent when
        // the parent cannot be entered, and nothing is created in the wrong folder.
        return RunCommands({"CWD " + FTPCommandPath(parent), "MKD " + FTPCommandPath(name)}, utf8).result == CURLE_OK;
    }
    // Entering the full path first settles the case where it already exists with a single request.
    const Reply whole = RunCommands({"CWD " + FTPCommandPath(path)}, utf8);
    if (whole.result == CURLE_OK)
        return true;
    // With a server that does not respond, each further step could wait for the time-out again.
    if (whole.result == CURLE_OPERATION_TIMEDOUT)
        return false;
    std::vector<std::u16string> components;
    if (!path.empty() && path.front() == u'/')
        components.push_back(u"/");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos)
            end = path.size();
        // Repeated and trailing slashes give no component: "/a//b/" becomes "/", "a" and "b".
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    std::u16string handled;
    // Walks down while folders exist, then only creates. For "/a/b/c" with just "/a" present, CWD
    // succeeds for "/" and "/a" and fails for "/a/b"; then "b" is made in "/a" and "c" in "/a/b".
    // Below a missing folder nothing can exist, so probing stops there.
    bool probing = true;
    for (const auto& component : components) {
        const std::u16string next = JoinFTPPath(handled, component);
        if (probing) {
            if (RunCommands({"CWD " + FTPCommandPath(next)}, utf8).result == CURLE_OK) {
                handled = next;
                continue;
            }
            probing = false;
        }
        // The full path is entered anew each time, because RunCommands does not keep a connection
        // whose working folder was moved.
        if (RunCommands({"CWD " + FTPCommandPath(handled), "MKD " + FTPCommandPath(component)}, utf8).result != CURLE_OK)
            return false;
        handled = next;
    }
    return true;
}

bool FTPServerDrive::DeleteFile(const std::u16string& path)
{
    if (!IsSafeFTPPath(path))
        return false;
    const bool utf8 = AnnouncesUTF8();
    return RunCommands({"DELE " + FTPCommandPath(path)}, utf8).result == CURLE_OK;
}

bool FTPServerDrive::Rename(const std::u16string& from, const std::u16string& to)
{
    if (!IsSafeFTPPath(from) || !IsSafeFTPPath(to))
        return false;
    const bool utf8 = AnnouncesUTF8();
    // RNTO is valid only directly after RNFR on the same connection, so both go in one request. A
    // refused RNFR ends the list before RNTO.
    return RunCommands({"RNFR " + FTPCommandPath(from), "RNTO " + FTPCommandPath(to)}, utf8).result == CURLE_OK;
}

std::shared_ptr<FTPFileTransfer> FTPServerDrive::OpenFileTransfer(const std::u16string& path)
{
    // shared_from_this requires that a shared_ptr already owns the drive; on a drive created any
    // other way it throws.
    return std::make_shared<FTPFileStream>(shared_from_this(), path);
}

void RegisterFTPServerDrive()
{
    SetFTPDriveFactory([](std::string host, int32_t port, int32_t kind, std::string key) -> std::shared_ptr<FTPDrive> {
        // Uses the constructor without a password, so GetConnection fetches it from the key chain
        // by this key.
        return std::make_shared<FTPServerDrive>(std::move(host), port, kind, std::move(key));
    });
}
