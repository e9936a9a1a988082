// One IMAP connection: libcurl connects, secures and logs in (connect-only mode), then the
// command layer talks over the connection itself. Waits are cut into slices of at most 250 ms so
// that a caller's abort and the response time-out are seen in time.
#pragma once

#include <curl/curl.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sources/imap/IMAPRequest.h"
#include "streams/transfer/CurlW.h"

namespace DVIMAP {

enum class IMAPHandlerState {
    Stop,
    ServerGreeting,
    Capability,
    StartTLS,
    UpgradeTLS,
    Authenticate,
    Login,
    List,
    Select,
    Fetch,
    FetchFinal,
    Append,
    AppendFinal,
    Search,
    Logout,
};

// What a connection remembers between requests.
struct IMAPConnectionState {
    IMAPHandlerState state = IMAPHandlerState::Stop;
    std::string responseTag = "*";
    char tagLetter = 'A';
    int commandCounter = 0;
    std::optional<std::string> selectedMailbox;
    std::optional<std::string> selectedUidValidity;
    // The message count of the selected mailbox as the server last stated it: its EXISTS,
    // less one for every EXPUNGE since. Empty until a selection states one.
    std::optional<uint32_t> selectedExists;
    // The server takes non-synchronising literals ("{n+}"): of any size with LITERAL+, of at most
    // 4,096 bytes with LITERAL-. From the last capability list of the connect phase.
    bool literalPlus = false;
    bool literalMinus = false;
};

// The waits and the abort of the request that uses the connection.
struct IMAPWaitContext {
    const CurlProgressFunction* progress = nullptr;
    std::chrono::milliseconds responseTimeout{120000};
};

class IMAPConnection {
public:
    IMAPConnection(int number, std::string key);
    ~IMAPConnection();
    IMAPConnection(const IMAPConnection&) = delete;
    IMAPConnection& operator=(const IMAPConnection&) = delete;

    // The connect phase through libcurl: greeting, capabilities, STARTTLS, login. The server's
    // lines go to the request's header sink; the error text to `errorText`.
    CURLcode Open(const IMAPServerAddress& address, const IMAPRequest& request, std::string& errorText);

    // "<tag> <command>" with CR LF; a new tag each time. 27 for a line over 65,536 bytes.
    CURLcode SendCommand(std::string_view command, const IMAPWaitContext& wait);
    // The line SendCommand would send ("<tag> <command>" CR LF), with its new tag taken; false
    // for a line over 65,536 bytes.
    bool TagCommand(std::string_view command, std::string& line);
    CURLcode SendBytes(std::string_view bytes, const IMAPWaitContext& wait);
    // Appends what arrives to Pending(); waits for at least one byte. 56 when the server closed
    // the connection, 28 after the response time-out, 42 when the caller aborted.
    CURLcode ReceiveMore(const IMAPWaitContext& wait, std::string& errorText);

    std::string& Pending() { return pending_; }
    // Every byte the server sent on this connection so far.
    uint64_t ReceivedBytes() const { return receivedBytes_; }
    IMAPConnectionState& State() { return state_; }
    const std::string& Key() const { return key_; }
    int Number() const { return number_; }

    // False when the server has closed the connection while it was idle. Bytes it sent
    // meanwhile stay in Pending().
    bool StillUsable();
    // LOGOUT and its answer (bounded wait, errors ignored), then the connection is closed.
    void Logout();
    void Close();
    bool IsOpen() const { return open_; }

private:
    enum class Direction { In, Out };
    // 0 when the socket is ready; 28 or 42 otherwise.
    CURLcode WaitFor(Direction direction, const IMAPWaitContext& wait,
                     std::chrono::steady_clock::time_point deadline);

    int number_;
    std::string key_;
    CurlW curl_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    bool open_ = false;
    IMAPConnectionState state_;
    std::string pending_;
    uint64_t receivedBytes_ = 0;
};

}  // namespace DVIMAP
