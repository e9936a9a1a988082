#include "sources/imap/IMAPProtocolHandler.h"

#include <cctype>
#include <cinttypes>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPAppendPipeline.h"
#include "sources/imap/IMAPResponseTokens.h"
#include "sources/imap/IMAPURL.h"
#include "streams/LockedData.h"

namespace DVIMAP {

namespace {

bool SameTextNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsLineEnd(std::string_view rest)
{
    return rest == "\r\n";
}

constexpr size_t kUploadChunk = 64 * 1024;
// The largest literal LITERAL- lets a client send without waiting (RFC 7888).
constexpr int64_t kLiteralMinusLimit = 4096;

}  // namespace

bool MatchUntaggedResponse(std::string_view head, bool complete, std::string_view word)
{
    if (head.substr(0, 2) != "* ")
        return false;
    std::string_view rest = head.substr(2);
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) {
        while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front())))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() != ' ')
            return false;
        rest.remove_prefix(1);
    }
    if (rest.size() < word.size() || !SameTextNoCase(rest.substr(0, word.size()), word))
        return false;
    rest.remove_prefix(word.size());
    return (!rest.empty() && rest.front() == ' ') || (complete && IsLineEnd(rest));
}

IMAPProtocolHandler::IMAPProtocolHandler(IMAPConnection& connection, const IMAPRequest& request,
                                         IMAPRequestState& state, std::string& errorText)
    : connection_(connection), request_(request), state_(state), errorText_(errorText)
{
    wait_.progress = &request_.progress;
    if (request_.serverResponseTimeout > 0)
        wait_.responseTimeout = std::chrono::seconds(request_.serverResponseTimeout);
}

CURLcode IMAPProtocolHandler::Run()
{
    connection_.State().state = IMAPHandlerState::Stop;
    if (request_.appendBatch)
        return RunAppendBatch();
    const CURLcode code = ChooseIMAPCommand();
    if (code != CURLE_OK)
        return code;
    return Exchange();
}

bool IMAPProtocolHandler::BelowFloor(std::chrono::steady_clock::time_point& windowStart, uint64_t& windowBytes)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - windowStart < std::chrono::seconds(request_.lowSpeedTime))
        return false;
    const uint64_t received = connection_.ReceivedBytes() - windowBytes;
    if (received < static_cast<uint64_t>(request_.lowSpeedLimit) * static_cast<uint64_t>(request_.lowSpeedTime)) {
        errorText_ = std::string(kIMAPSlowAnswer) + commandName_ + " came slower than " +
                     std::to_string(request_.lowSpeedLimit) + " bytes a second for " +
                     std::to_string(request_.lowSpeedTime) + " seconds";
        DV_LOG(DraveneCommon::LogError, "%s ERROR: IMAP : %s\n", errorText_.c_str());
        return true;
    }
    windowStart = now;
    windowBytes = connection_.ReceivedBytes();
    return false;
}

CURLcode IMAPProtocolHandler::Exchange()
{
    IMAPResponseReader reader;
    std::string& pending = connection_.Pending();
    const bool floor = request_.lowSpeedLimit > 0 && request_.lowSpeedTime > 0 && !CustomWordIs("IDLE");
    // The window starts with the answer's first bytes: a server may think a while before it
    // answers, which the response time-out bounds.
    bool begun = false;
    std::chrono::steady_clock::time_point windowStart;
    uint64_t windowBytes = 0;
    while (!finished_) {
        if (pending.empty()) {
            IMAPWaitContext wait = wait_;
            if (floor && begun) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    windowStart + std::chrono::seconds(request_.lowSpeedTime) - std::chrono::steady_clock::now());
                wait.responseTimeout = std::min(wait.responseTimeout, std::max(left, std::chrono::milliseconds(1)));
            }
            CURLcode code = connection_.ReceiveMore(wait, errorText_);
            if (floor && !begun && code == CURLE_OK) {
                begun = true;
                windowStart = std::chrono::steady_clock::now();
                windowBytes = connection_.ReceivedBytes();
            } else if (floor && begun && (code == CURLE_OK || code == CURLE_OPERATION_TIMEDOUT) &&
                       BelowFloor(windowStart, windowBytes)) {
                code = CURLE_OPERATION_TIMEDOUT;
            } else if (code == CURLE_OPERATION_TIMEDOUT && wait.responseTimeout < wait_.responseTimeout) {
                // The wait was cut to the window's end and the answer kept the floor.
                continue;
            }
            if (code != CURLE_OK) {
                // An IDLE the caller ends (or that outlives the time-out) is closed the polite way.
                if (sawIdleContinuation_)
                    (void)connection_.SendBytes("DONE\r\n", IMAPWaitContext{});
                return code;
            }
        }
        const size_t used = reader.Feed(pending.data(), pending.size(), *this);
        pending.erase(0, used);
        if (reader.Error() != CURLE_OK) {
            errorText_ = reader.ErrorText();
            return reader.Error();
        }
    }
    connection_.State().state = IMAPHandlerState::Stop;
    if (request_.mailboxExists)
        *request_.mailboxExists = connection_.State().selectedExists;
    return result_;
}

CURLcode IMAPProtocolHandler::RunAppendBatch()
{
    if (!state_.mailbox) {
        errorText_ = "Cannot APPEND without a mailbox.";
        return CURLE_URL_MALFORMAT;
    }
    if (request_.selectForUpload && !MailboxSelected()) {
        CURLcode code = SendSelect();
        if (code == CURLE_OK)
            code = Exchange();
        if (code != CURLE_OK)
            return code;
    }
    IMAPAppendPipeline pipeline(connection_, request_, *state_.mailbox, wait_, errorText_);
    const CURLcode code = pipeline.Run();
    atRest_ = pipeline.AtRest();
    connection_.State().state = IMAPHandlerState::Stop;
    if (request_.mailboxExists)
        *request_.mailboxExists = connection_.State().selectedExists;
    return code;
}

void TrackIMAPMailboxSize(IMAPConnectionState& connection, std::string_view head)
{
    if (head.substr(0, 2) != "* ")
        return;
    size_t end = 2;
    while (end < head.size() && end < 14 && std::isdigit(static_cast<unsigned char>(head[end])))
        ++end;
    if (end == 2 || end >= head.size() || head[end] != ' ')
        return;
    const auto number = ParseIMAPNumber64(head.substr(2, end - 2));
    if (!number || *number > UINT32_MAX)
        return;
    if (MatchUntaggedResponse(head, true, "EXISTS"))
        connection.selectedExists = static_cast<uint32_t>(*number);
    else if (MatchUntaggedResponse(head, true, "EXPUNGE") && connection.selectedExists &&
             *connection.selectedExists > 0)
        connection.selectedExists = *connection.selectedExists - 1;
}

bool IMAPProtocolHandler::MailboxSelected() const
{
    const auto& connection = connection_.State();
    if (!state_.mailbox || !connection.selectedMailbox || !SameTextNoCase(*state_.mailbox, *connection.selectedMailbox))
        return false;
    return !state_.uidValidity || !connection.selectedUidValidity ||
           SameTextNoCase(*state_.uidValidity, *connection.selectedUidValidity);
}

bool IMAPProtocolHandler::CustomWordIs(std::string_view word) const
{
    return state_.custom && SameTextNoCase(*state_.custom, word);
}

CURLcode IMAPProtocolHandler::ChooseIMAPCommand()
{
    if (request_.upload) {
        if (request_.selectForUpload && state_.mailbox && !MailboxSelected())
            return SendSelect();
        return SendAppend();
    }
    const bool selected = MailboxSelected();
    const bool custom = state_.custom.has_value();
    if (custom && (selected || !state_.mailbox))
        return SendCustom();
    if (!custom && selected && (state_.uid || state_.mailIndex))
        return SendFetch();
    if (!custom && selected && state_.query)
        return SendSearch();
    if (state_.mailbox && !selected && (custom || state_.uid || state_.mailIndex || state_.query))
        return SendSelect();
    return SendList();
}

CURLcode IMAPProtocolHandler::Send(std::string_view command, IMAPHandlerState next)
{
    size_t end = command.find(' ');
    if (end != std::string_view::npos && SameTextNoCase(command.substr(0, end), "UID"))
        end = command.find(' ', end + 1);
    commandName_.assign(command.substr(0, end));
    const CURLcode code = connection_.SendCommand(command, wait_);
    if (code == CURLE_OK)
        connection_.State().state = next;
    return code;
}

CURLcode IMAPProtocolHandler::SendSelect()
{
    auto& connection = connection_.State();
    connection.selectedMailbox.reset();
    connection.selectedUidValidity.reset();
    connection.selectedExists.reset();
    if (!state_.mailbox) {
        errorText_ = "Cannot SELECT without a mailbox.";
        return CURLE_URL_MALFORMAT;
    }
    return Send("SELECT " + QuoteIMAPString(*state_.mailbox, false), IMAPHandlerState::Select);
}

CURLcode IMAPProtocolHandler::SendFetch()
{
    std::string command;
    if (state_.uid)
        command = "UID FETCH " + *state_.uid;
    else if (state_.mailIndex)
        command = "FETCH " + *state_.mailIndex;
    else {
        errorText_ = "Cannot FETCH without a UID.";
        return CURLE_URL_MALFORMAT;
    }
    command += " BODY[" + state_.section.value_or("") + "]";
    if (state_.partial)
        command += "<" + *state_.partial + ">";
    return Send(command, IMAPHandlerState::Fetch);
}

CURLcode IMAPProtocolHandler::SendSearch()
{
    if (!state_.query) {
        errorText_ = "Cannot SEARCH without a query string.";
        return CURLE_URL_MALFORMAT;
    }
    return Send("SEARCH " + *state_.query, IMAPHandlerState::Search);
}

CURLcode IMAPProtocolHandler::SendCustom()
{
    return Send(*state_.custom + state_.customParameters.value_or(""), IMAPHandlerState::List);
}

CURLcode IMAPProtocolHandler::SendList()
{
    return Send("LIST \"" + QuoteIMAPString(state_.mailbox.value_or(""), true) + "\" *", IMAPHandlerState::List);
}

CURLcode IMAPProtocolHandler::SendAppend()
{
    if (!state_.mailbox) {
        errorText_ = "Cannot APPEND without a mailbox.";
        return CURLE_URL_MALFORMAT;
    }
    if (request_.uploadSize < 0) {
        errorText_ = "Cannot APPEND with unknown input file size\n";
        return CURLE_UPLOAD_FAILED;
    }
    // A server that takes non-synchronising literals reads the message right after the command
    // line: no wait for its "+" before the upload, one round trip per message instead of two.
    const auto& connection = connection_.State();
    const bool nonSynchronising =
        connection.literalPlus || (connection.literalMinus && request_.uploadSize <= kLiteralMinusLimit);
    char size[32];
    std::snprintf(size, sizeof size, nonSynchronising ? "{%" PRId64 "+}" : "{%" PRId64 "}", request_.uploadSize);
    std::string command = "APPEND " + QuoteIMAPString(*state_.mailbox, false) + " (\\Seen) ";
    if (state_.date)
        command += *state_.date + " ";
    command += size;
    if (!nonSynchronising)
        return Send(command, IMAPHandlerState::Append);
    std::string line;
    if (!connection_.TagCommand(command, line))
        return CURLE_OUT_OF_MEMORY;
    // Whatever the server answers now is the tagged result of the whole APPEND.
    connection_.State().state = IMAPHandlerState::AppendFinal;
    return UploadMessage(std::move(line));
}

CURLcode IMAPProtocolHandler::SendCommandAfterSelect()
{
    if (request_.upload)
        return SendAppend();
    if (state_.custom)
        return SendCustom();
    if (state_.query)
        return SendSearch();
    return SendFetch();
}

CURLcode IMAPProtocolHandler::UploadMessage(std::string commandLine)
{
    auto source = DraveneMIMEEngineCommon::LockDataStream(request_.uploadSource);
    const uint64_t total = static_cast<uint64_t>(request_.uploadSize);
    // The command line of a non-synchronising literal travels in the same write as the first
    // bytes of the message.
    std::string chunk = std::move(commandLine);
    const size_t lead = chunk.size();
    uint64_t sent = 0;
    while (sent < total) {
        if (request_.progress && request_.progress(0, 0, static_cast<int64_t>(total), static_cast<int64_t>(sent)) != 0)
            return CURLE_ABORTED_BY_CALLBACK;
        const size_t kept = sent == 0 ? lead : 0;
        chunk.resize(kept + static_cast<size_t>(std::min<uint64_t>(kUploadChunk, total - sent)));
        const uint64_t read = source ? source->Read_UnLocked(chunk.data() + kept, chunk.size() - kept) : 0;
        if (read == 0) {
            errorText_ = "Upload source ended before its stated size";
            return CURLE_READ_ERROR;
        }
        sent += read;
        chunk.resize(kept + static_cast<size_t>(read));
        // The line end that closes the command travels with the literal's last bytes: sent on
        // its own, a small write waits for the acknowledgement of the one before it, and the
        // server delays that while it waits for the line end.
        if (sent == total)
            chunk += "\r\n";
        const CURLcode code = connection_.SendBytes(chunk, wait_);
        if (code != CURLE_OK)
            return code;
    }
    return total == 0 ? connection_.SendBytes(chunk + "\r\n", wait_) : CURLE_OK;
}

int IMAPProtocolHandler::ClassifyResponseLine(const IMAPLine& line) const
{
    if (line.afterLiteral)
        return IMAPResponseNone;
    const std::string_view head = line.head;
    const auto& connection = connection_.State();
    const std::string& tag = connection.responseTag;
    if (head.size() > tag.size() && head.compare(0, tag.size(), tag) == 0 && head[tag.size()] == ' ') {
        const std::string_view rest = head.substr(tag.size() + 1);
        if (rest.substr(0, 2) == "OK")
            return IMAPResponseOK;
        if (rest.substr(0, 7) == "PREAUTH")
            return IMAPResponsePreAuth;
        return IMAPResponseNotOK;
    }
    if (head.substr(0, 2) == "* ") {
        const auto matches = [&](std::string_view word) { return MatchUntaggedResponse(head, line.complete, word); };
        switch (connection.state) {
        case IMAPHandlerState::List:
            if (!state_.custom)
                return matches("LIST") ? IMAPResponseUntagged : IMAPResponseNone;
            if (matches(*state_.custom) || (CustomWordIs("STORE") && matches("FETCH")))
                return IMAPResponseUntagged;
            for (const char* word : {"SELECT", "EXAMINE", "SEARCH", "EXPUNGE", "LSUB", "UID", "NOOP"}) {
                if (CustomWordIs(word))
                    return IMAPResponseUntagged;
            }
            return IMAPResponseNone;
        case IMAPHandlerState::Select: return IMAPResponseUntagged;
        case IMAPHandlerState::Fetch: return matches("FETCH") ? IMAPResponseUntagged : IMAPResponseNone;
        case IMAPHandlerState::Search: return matches("SEARCH") ? IMAPResponseUntagged : IMAPResponseNone;
        default: return IMAPResponseNone;
        }
    }
    if (!state_.custom && line.complete && (head == "+\r\n" || head.substr(0, 2) == "+ ")) {
        if (connection.state == IMAPHandlerState::Append || connection.state == IMAPHandlerState::Authenticate)
            return IMAPResponseContinuation;
        return IMAPResponseInvalid;
    }
    if (!state_.custom && !line.complete && head.substr(0, 2) == "+ ")
        return connection.state == IMAPHandlerState::Append ? IMAPResponseContinuation : IMAPResponseInvalid;
    return IMAPResponseNone;
}

bool IMAPProtocolHandler::LineToBody(const IMAPLine& line)
{
    const IMAPHandlerState state = connection_.State().state;
    return (state == IMAPHandlerState::List || state == IMAPHandlerState::Search) &&
           ClassifyResponseLine(line) == IMAPResponseUntagged;
}

IMAPLineAction IMAPProtocolHandler::Finish(CURLcode code, std::string text, bool tagged)
{
    finished_ = true;
    atRest_ = tagged;
    result_ = code;
    if (!text.empty())
        errorText_ = std::move(text);
    return {false, IMAPLiteralRoute::Header};
}

IMAPLineAction IMAPProtocolHandler::LineDone(const IMAPLine& line)
{
    auto& connection = connection_.State();
    const int kind = ClassifyResponseLine(line);
    IMAPLineAction keep;
    keep.literalRoute = line.toBody ? IMAPLiteralRoute::HeaderAndBody : IMAPLiteralRoute::Header;
    if (kind == IMAPResponseInvalid)
        return Finish(CURLE_WEIRD_SERVER_REPLY, "Unexpected continuation response", false);
    if (CustomWordIs("IDLE") && line.head.substr(0, 1) == "+")
        sawIdleContinuation_ = true;
    if (!line.afterLiteral && line.complete)
        TrackIMAPMailboxSize(connection, line.head);
    const bool tagged = kind == IMAPResponseOK || kind == IMAPResponseNotOK || kind == IMAPResponsePreAuth;
    switch (connection.state) {
    case IMAPHandlerState::List:
    case IMAPHandlerState::Search:
        if (kind == IMAPResponseOK)
            return Finish(CURLE_OK);
        else if (tagged)
            return Finish(CURLE_QUOTE_ERROR);
        return keep;
    case IMAPHandlerState::Select:
        if (kind == IMAPResponseUntagged) {
            const std::string_view text = line.head.substr(2);
            constexpr std::string_view prefix = "OK [UIDVALIDITY ";
            if (text.substr(0, prefix.size()) == prefix) {
                std::string digits;
                for (size_t i = prefix.size(); i < text.size() && digits.size() < 19 &&
                                               std::isdigit(static_cast<unsigned char>(text[i]));
                     ++i)
                    digits += text[i];
                if (!digits.empty())
                    connection.selectedUidValidity = digits;
            }
            return keep;
        }
        if (kind == IMAPResponseOK) {
            if (state_.uidValidity && connection.selectedUidValidity &&
                !SameTextNoCase(*state_.uidValidity, *connection.selectedUidValidity))
                return Finish(CURLE_REMOTE_FILE_NOT_FOUND, "Mailbox UIDVALIDITY has changed");
            connection.selectedMailbox = state_.mailbox;
            // The batch's pipeline takes over once the selection is done.
            if (request_.appendBatch)
                return Finish(CURLE_OK);
            const CURLcode code = SendCommandAfterSelect();
            if (code != CURLE_OK)
                return Finish(code, {}, false);
            return keep;
        }
        if (tagged && request_.appendBatch)
            return Finish(CURLE_OK);
        if (tagged && request_.upload) {
            const CURLcode code = SendAppend();
            if (code != CURLE_OK)
                return Finish(code, {}, false);
            return keep;
        }
        if (tagged)
            return Finish(CURLE_LOGIN_DENIED, "Select failed");
        return keep;
    case IMAPHandlerState::Fetch:
        if (kind == IMAPResponseUntagged) {
            if (!line.literal)
                return Finish(CURLE_WEIRD_SERVER_REPLY, "Failed to parse FETCH response.", false);
            DV_LOG(DraveneCommon::LogVerbose, "%s IMAP Found %" PRIu64 " bytes to download\n", *line.literal);
            connection.state = IMAPHandlerState::FetchFinal;
            keep.literalRoute = state_.infoOnly ? IMAPLiteralRoute::Nowhere : IMAPLiteralRoute::Body;
            return keep;
        }
        if (tagged)
            return Finish(CURLE_REMOTE_FILE_NOT_FOUND);
        return keep;
    case IMAPHandlerState::FetchFinal:
        if (kind == IMAPResponseOK)
            return Finish(CURLE_OK);
        if (tagged)
            return Finish(CURLE_WEIRD_SERVER_REPLY);
        return keep;
    case IMAPHandlerState::Append:
        if (kind == IMAPResponseContinuation) {
            const CURLcode code = UploadMessage();
            if (code != CURLE_OK)
                return Finish(code, {}, false);
            connection.state = IMAPHandlerState::AppendFinal;
            return keep;
        }
        if (tagged)
            return Finish(CURLE_UPLOAD_FAILED);
        return keep;
    case IMAPHandlerState::AppendFinal:
        if (kind == IMAPResponseOK)
            return Finish(CURLE_OK);
        if (tagged)
            return Finish(CURLE_UPLOAD_FAILED);
        return keep;
    default:
        return keep;
    }
}

void IMAPProtocolHandler::LiteralDone() {}

// A sink that cannot hold what a server sends refuses it: the command fails, never the process.
bool IMAPProtocolHandler::Header(std::string_view bytes)
{
    try {
        return !request_.headerSink || request_.headerSink(bytes);
    } catch (const std::bad_alloc&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: IMAP : the server's answer cannot be held in memory\n");
        return false;
    }
}

bool IMAPProtocolHandler::Body(std::string_view bytes)
{
    try {
        return !request_.bodySink || request_.bodySink(bytes);
    } catch (const std::bad_alloc&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: IMAP : the server's answer cannot be held in memory\n");
        return false;
    }
}

}  // namespace DVIMAP
