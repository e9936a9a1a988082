// One IMAP request as a caller describes it, and the record the command layer fills from it.
#pragma once

#include <curl/curl.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "streams/DataStream.h"
#include "streams/transfer/CurlTypes.h"

namespace DVIMAP {

// Receives server bytes; false refuses them and ends the request with 23.
using IMAPSink = std::function<bool(std::string_view)>;

// How the error text of an answer that came slower than the request's floor begins.
inline constexpr char kIMAPSlowAnswer[] = "The server's answer to ";

// One message of a pipelined APPEND and, once the request ended, its own answer.
struct IMAPAppendItem {
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // the whole message, ending in CR LF
    std::string date;                                    // the date-time argument (quoted), or empty
    // CURLE_OK for a tagged OK, CURLE_UPLOAD_FAILED for a tagged NO or BAD; a connection lost (or
    // a caller's abort) before the answer came leaves the request's code here.
    CURLcode result = CURLE_OK;
    bool answered = false;
    std::string answer;  // the tagged answer line
    // The request's appendSource gave no message for it: no command went out for it.
    bool leftOut = false;
};

// The inputs of one request: the same things a caller would set on a libcurl IMAP handle.
struct IMAPRequest {
    std::string url;            // "imap://host:port/path?query" or "imaps://…"
    std::string customRequest;  // a whole IMAP command without tag, or empty
    bool noBody = false;
    // An upload makes the request an APPEND of exactly uploadSize bytes (-1: size unknown).
    bool upload = false;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> uploadSource;
    int64_t uploadSize = -1;
    // The upload's mailbox is selected first unless the connection has it selected already: a
    // server then adds each message to its open mailbox instead of opening the mailbox again for
    // every message. A refused selection does not stop the upload.
    bool selectForUpload = false;
    // Several messages appended to the URL's mailbox on one connection, each command sent while
    // earlier ones still wait for their answers: at most appendWindow commands and (beyond the
    // first) appendWindowBytes of messages unanswered. Each tagged answer settles its own item;
    // the request fails only when the connection does (or the caller aborts), and then every
    // item still unanswered carries that code. selectForUpload applies as for one upload.
    std::shared_ptr<std::vector<IMAPAppendItem>> appendBatch;
    size_t appendWindow = 32;
    size_t appendWindowBytes = 8 * 1024 * 1024;
    // Fills an item without bytes (message and date) just before its command goes out, so that
    // readying a message overlaps the server's work on the ones before it; false leaves the item
    // out.
    std::function<bool(size_t index, IMAPAppendItem& item)> appendSource;

    std::string userName;
    std::string password;
    std::string bearer;                 // OAuth 2.0 access token (XOAUTH2, OAUTHBEARER)
    std::string authorizationIdentity;  // SASL authorisation identity
    std::string loginOptions;
    bool saslInitialResponse = false;
    curl_usessl useSSL = CURLUSESSL_NONE;
    long serverResponseTimeout = 0;  // seconds; 0 or less: 120
    // Once the answer has begun, one that brings fewer than lowSpeedLimit bytes a second over
    // lowSpeedTime seconds ends the request with 28 (as libcurl's options of these names); an
    // IDLE, which waits for news by design, never. 0: no floor.
    long lowSpeedLimit = 0;
    long lowSpeedTime = 0;
    bool tcpKeepAlive = false;
    long tcpKeepIdle = 0;
    long tcpKeepInterval = 0;

    IMAPSink headerSink;  // every line the server sends while the request runs
    IMAPSink bodySink;    // the accepted untagged lines, or the literal of a FETCH by URL
    // Asked between waits of at most 250 ms; non-zero aborts the request with 42.
    CurlProgressFunction progress;
    // Receives the error text of a failure (empty when the failure has none).
    std::shared_ptr<std::string> errorBuffer;
    // Receives, when the request ends, the message count the connection holds for the selected
    // mailbox (EXISTS less EXPUNGEs seen), empty when no count is known.
    std::shared_ptr<std::optional<uint32_t>> mailboxExists;
};

// The parts of the URL the layer connects with.
struct IMAPServerAddress {
    bool tls = false;  // "imaps"
    std::string scheme;
    std::string host;  // as written, with brackets for IPv6
    long port = 0;
};

// What one request asks for, read from its URL and custom command.
struct IMAPRequestState {
    bool infoOnly = false;
    std::optional<std::string> mailbox;
    std::optional<std::string> uidValidity;
    std::optional<std::string> uid;
    std::optional<std::string> mailIndex;
    std::optional<std::string> section;
    std::optional<std::string> partial;
    std::optional<std::string> query;
    std::optional<std::string> custom;
    std::optional<std::string> customParameters;
    std::optional<std::string> date;
};

}  // namespace DVIMAP
