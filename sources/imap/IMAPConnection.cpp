#include "sources/imap/IMAPConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/log/GlobalLog.h"

namespace DVIMAP {

namespace {

constexpr size_t kMaxCommandLine = 65536;
constexpr size_t kReceiveChunk = 64 * 1024;
constexpr std::chrono::milliseconds kWaitSlice{250};
constexpr std::chrono::milliseconds kLogoutWait{2000};

// Whether a line of the text is an untagged BYE (the server's announcement that it closes).
bool HasUntaggedBye(std::string_view text)
{
    for (size_t start = 0; start < text.size();) {
        const std::string_view line = text.substr(start, 6);
        if (line.size() >= 5 && line.substr(0, 2) == "* " && (line[2] == 'B' || line[2] == 'b') &&
            (line[3] == 'Y' || line[3] == 'y') && (line[4] == 'E' || line[4] == 'e') &&
            (line.size() == 5 || line[5] == ' ' || line[5] == '\r'))
            return true;
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
    return false;
}

// What the connect phase needs from its libcurl callbacks.
struct ConnectCapture {
    const IMAPRequest* request = nullptr;
    char lastTagLetter = 0;
    int lastTagNumber = 0;
    std::string capabilities;  // the words of the last capability list seen
};

bool SameWordNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The capability words a connect-phase line states: an untagged CAPABILITY line, or a
// "[CAPABILITY ...]" response code (in the greeting or the login's answer).
std::optional<std::string_view> CapabilityWordsOfLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    constexpr std::string_view untagged = "* CAPABILITY ";
    if (line.size() >= untagged.size() && SameWordNoCase(line.substr(0, untagged.size()), untagged))
        return line.substr(untagged.size());
    const size_t open = line.find('[');
    constexpr std::string_view code = "CAPABILITY ";
    if (open == std::string_view::npos || line.size() - open - 1 < code.size() ||
        !SameWordNoCase(line.substr(open + 1, code.size()), code))
        return std::nullopt;
    const std::string_view rest = line.substr(open + 1 + code.size());
    return rest.substr(0, rest.find(']'));
}

bool HasCapabilityWord(std::string_view words, std::string_view word)
{
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string_view::npos)
            end = words.size();
        if (SameWordNoCase(words.substr(at, end - at), word))
            return true;
        at = end + 1;
    }
    return false;
}

// libcurl hands every server line of the connect phase here: it goes to the request's header
// sink, and the tags libcurl used tell where the command counter goes on.
size_t ConnectHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto* capture = static_cast<ConnectCapture*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.size() > 4 && line[0] >= 'A' && line[0] <= 'Z' && line[4] == ' ' &&
        std::all_of(line.begin() + 1, line.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
        capture->lastTagLetter = line[0];
        capture->lastTagNumber = (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
    }
    if (const auto words = CapabilityWordsOfLine(line))
        capture->capabilities.assign(*words);
    if (capture->request->headerSink && !capture->request->headerSink(line))
        return 0;
    return length;
}

int ConnectProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* request = static_cast<const IMAPRequest*>(user);
    return request->progress && request->progress(0, 0, 0, 0) != 0 ? 1 : 0;
}

bool Aborted(const IMAPWaitContext& wait)
{
    return wait.progress != nullptr && *wait.progress && (*wait.progress)(0, 0, 0, 0) != 0;
}

}  // namespace

IMAPConnection::IMAPConnection(int number, std::string key) : number_(number), key_(std::move(key))
{
    state_.tagLetter = static_cast<char>('A' + number % 26);
}

IMAPConnection::~IMAPConnection()
{
    Close();
}

CURLcode IMAPConnection::Open(const IMAPServerAddress& address, const IMAPRequest& request, std::string& errorText)
{
    curl_.Prepare(address.scheme + "://" + address.host + ":" + std::to_string(address.port) + "/", "");
    CURL* easy = curl_.Handle().get();
    if (easy == nullptr)
        return CURLE_OUT_OF_MEMORY;
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!request.userName.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (!request.bearer.empty())
        curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer.c_str());
    if (!request.authorizationIdentity.empty())
        curl_easy_setopt(easy, CURLOPT_SASL_AUTHZID, request.authorizationIdentity.c_str());
    if (!request.loginOptions.empty())
        curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, request.loginOptions.c_str());
    curl_easy_setopt(easy, CURLOPT_SASL_IR, request.saslInitialResponse ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(request.useSSL));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     request.serverResponseTimeout > 0 ? request.serverResponseTimeout : 120L);
    if (request.lowSpeedLimit > 0 && request.lowSpeedTime > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.lowSpeedTime);
    }
    if (request.tcpKeepAlive) {
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        if (request.tcpKeepIdle > 0)
            curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, request.tcpKeepIdle);
        if (request.tcpKeepInterval > 0)
            curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, request.tcpKeepInterval);
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    ConnectCapture capture;
    capture.request = &request;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ConnectHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &capture);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ConnectProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request);

    const CURLcode code = curl_easy_perform(easy);

    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
    if (code != CURLE_OK) {
        errorText = errorBuffer;
        // Later libcurl releases changed the wording callers were given.
        if (code == CURLE_USE_SSL_FAILED && errorText == "STARTTLS not available.")
            errorText = "STARTTLS not supported.";
        return code;
    }
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket_) != CURLE_OK || socket_ == CURL_SOCKET_BAD) {
        errorText = "response reading failed";
        return CURLE_RECV_ERROR;
    }
    open_ = true;
    state_.state = IMAPHandlerState::Stop;
    state_.commandCounter = capture.lastTagLetter != 0 ? capture.lastTagNumber : 0;
    state_.literalPlus = HasCapabilityWord(capture.capabilities, "LITERAL+");
    state_.literalMinus = HasCapabilityWord(capture.capabilities, "LITERAL-");
    return CURLE_OK;
}

bool IMAPConnection::TagCommand(std::string_view command, std::string& line)
{
    state_.commandCounter = (state_.commandCounter + 1) % 1000;
    char tag[8];
    std::snprintf(tag, sizeof tag, "%c%03d", state_.tagLetter, state_.commandCounter);
    line = tag;
    line += ' ';
    line += command;
    if (line.size() > kMaxCommandLine)
        return false;
    state_.responseTag = tag;
    if (DraveneCommon::LogLevel.load(std::memory_order_relaxed) <= DraveneCommon::LogVerbose) {
        DVTransfer::CurlDebugState masking;
        const std::string text = DVTransfer::MaskDebugText(CURLINFO_HEADER_OUT, line, &masking);
        DV_LOG(DraveneCommon::LogVerbose, "%s IMAP %s\n", text.c_str());
    }
    line += "\r\n";
    return true;
}

CURLcode IMAPConnection::SendCommand(std::string_view command, const IMAPWaitContext& wait)
{
    std::string line;
    if (!TagCommand(command, line))
        return CURLE_OUT_OF_MEMORY;
    return SendBytes(line, wait);
}

CURLcode IMAPConnection::SendBytes(std::string_view bytes, const IMAPWaitContext& wait)
{
    if (!open_)
        return CURLE_SEND_ERROR;
    CURL* easy = curl_.Handle().get();
    auto deadline = std::chrono::steady_clock::now() + wait.responseTimeout;
    while (!bytes.empty()) {
        size_t sent = 0;
        const CURLcode code = curl_easy_send(easy, bytes.data(), bytes.size(), &sent);
        if (code == CURLE_AGAIN) {
            const CURLcode waited = WaitFor(Direction::Out, wait, deadline);
            if (waited != CURLE_OK)
                return waited;
            continue;
        }
        if (code != CURLE_OK)
            return CURLE_SEND_ERROR;
        bytes.remove_prefix(sent);
        if (sent > 0)
            deadline = std::chrono::steady_clock::now() + wait.responseTimeout;
    }
    return CURLE_OK;
}

CURLcode IMAPConnection::ReceiveMore(const IMAPWaitContext& wait, std::string& errorText)
{
    if (!open_) {
        errorText = "response reading failed";
        return CURLE_RECV_ERROR;
    }
    if (Aborted(wait))
        return CURLE_ABORTED_BY_CALLBACK;
    CURL* easy = curl_.Handle().get();
    const auto deadline = std::chrono::steady_clock::now() + wait.responseTimeout;
    const size_t before = pending_.size();
    for (;;) {
        pending_.resize(before + kReceiveChunk);
        size_t received = 0;
        const CURLcode code = curl_easy_recv(easy, pending_.data() + before, kReceiveChunk, &received);
        pending_.resize(before + (code == CURLE_OK ? received : 0));
        if (code == CURLE_OK && received > 0) {
            receivedBytes_ += received;
            return CURLE_OK;
        }
        if (code == CURLE_AGAIN) {
            const CURLcode waited = WaitFor(Direction::In, wait, deadline);
            if (waited == CURLE_OPERATION_TIMEDOUT)
                errorText = "server response timeout";
            if (waited != CURLE_OK)
                return waited;
            continue;
        }
        errorText = "response reading failed";
        return CURLE_RECV_ERROR;
    }
}

CURLcode IMAPConnection::WaitFor(Direction direction, const IMAPWaitContext& wait,
                                 std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (Aborted(wait))
            return CURLE_ABORTED_BY_CALLBACK;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return CURLE_OPERATION_TIMEDOUT;
        pollfd descriptor{};
        descriptor.fd = socket_;
        descriptor.events = direction == Direction::In ? POLLIN : POLLOUT;
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
        if (ready > 0)
            return CURLE_OK;
    }
}

bool IMAPConnection::StillUsable()
{
    if (!open_)
        return false;
    pollfd descriptor{};
    descriptor.fd = socket_;
    descriptor.events = POLLIN;
    if (::poll(&descriptor, 1, 0) <= 0)
        return true;
    // A server that ends an idle session says BYE and closes: everything that has arrived is
    // read, so that neither the farewell nor the close behind it is taken for a live session.
    constexpr size_t kMostUnaskedBytes = 65536;
    for (size_t read = 0; read < kMostUnaskedBytes;) {
        char buffer[4096];
        size_t received = 0;
        const CURLcode code = curl_easy_recv(curl_.Handle().get(), buffer, sizeof buffer, &received);
        if (code == CURLE_AGAIN)
            break;
        if (code != CURLE_OK || received == 0)
            return false;
        pending_.append(buffer, received);
        receivedBytes_ += received;
        read += received;
    }
    return !HasUntaggedBye(pending_);
}

void IMAPConnection::Logout()
{
    if (!open_)
        return;
    IMAPWaitContext wait;
    wait.responseTimeout = kLogoutWait;
    if (SendCommand("LOGOUT", wait) == CURLE_OK) {
        state_.state = IMAPHandlerState::Logout;
        const std::string tagged = state_.responseTag + " ";
        std::string ignored;
        while (pending_.rfind(tagged, 0) != 0 && pending_.find("\n" + tagged) == std::string::npos) {
            if (ReceiveMore(wait, ignored) != CURLE_OK)
                break;
        }
    }
    Close();
}

void IMAPConnection::Close()
{
    if (curl_.Handle()) {
        // libcurl would otherwise send a LOGOUT of its own and wait for an answer that may never
        // come: the connection is ended under it first.
        if (socket_ != CURL_SOCKET_BAD)
            ::shutdown(socket_, SHUT_RDWR);
        curl_.handle.reset();
    }
    socket_ = CURL_SOCKET_BAD;
    open_ = false;
    state_.selectedMailbox.reset();
    state_.selectedUidValidity.reset();
    state_.selectedExists.reset();
    state_.state = IMAPHandlerState::Stop;
}

}  // namespace DVIMAP
