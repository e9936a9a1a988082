#include "sources/imap/IMAPAppendPipeline.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sources/imap/IMAPProtocolHandler.h"
#include "sources/imap/IMAPURL.h"

namespace DVIMAP {

namespace {

// The largest literal LITERAL- lets a client send without waiting (RFC 7888).
constexpr size_t kPipelineLiteralMinusLimit = 4096;
// Tags repeat after 1,000 commands: far more than may wait at once.
constexpr size_t kMostCommandsInFlight = 256;
constexpr std::chrono::milliseconds kDrainWait{2000};

bool AbortedByCaller(const IMAPRequest& request)
{
    return request.progress && request.progress(0, 0, 0, 0) != 0;
}

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

IMAPAppendPipeline::IMAPAppendPipeline(IMAPConnection& connection, const IMAPRequest& request, std::string mailbox,
                                       const IMAPWaitContext& wait, std::string& errorText)
    : connection_(connection), request_(request), mailbox_(std::move(mailbox)), wait_(wait), errorText_(errorText)
{
}

bool IMAPAppendPipeline::WindowHasRoom() const
{
    const size_t window = std::clamp<size_t>(request_.appendWindow, 1, kMostCommandsInFlight);
    if (outstanding_.empty())
        return true;
    if (outstanding_.size() >= window)
        return false;
    const auto& bytes = (*request_.appendBatch)[next_].bytes;
    return bytesInFlight_ + (bytes ? bytes->size() : 0) <= request_.appendWindowBytes;
}

CURLcode IMAPAppendPipeline::SendNext()
{
    auto& item = (*request_.appendBatch)[next_];
    if (!item.bytes && !item.leftOut && request_.appendSource && !request_.appendSource(next_, item))
        item.leftOut = true;
    if (!item.bytes)
        item.leftOut = true;
    if (item.leftOut) {
        ++next_;
        return CURLE_OK;
    }
    const size_t size = item.bytes->size();
    const auto& state = connection_.State();
    // A server that takes non-synchronising literals reads the message right after the command.
    const bool nonSynchronising = state.literalPlus || (state.literalMinus && size <= kPipelineLiteralMinusLimit);
    char literal[40];
    std::snprintf(literal, sizeof literal, nonSynchronising ? "{%zu+}" : "{%zu}", size);
    std::string command = "APPEND " + QuoteIMAPString(mailbox_, false) + " (\\Seen) ";
    if (!item.date.empty())
        command += item.date + " ";
    command += literal;
    std::string line;
    if (!connection_.TagCommand(command, line))
        return CURLE_OUT_OF_MEMORY;
    const size_t index = next_++;
    outstanding_[line.substr(0, line.find(' '))] = index;
    bytesInFlight_ += size;
    if (!nonSynchronising) {
        awaitingContinuation_ = index;
        return connection_.SendBytes(line, wait_);
    }
    return SendLiteral(index, std::move(line));
}

CURLcode IMAPAppendPipeline::SendLiteral(size_t index, std::string lead)
{
    const auto& bytes = (*request_.appendBatch)[index].bytes;
    // Command line, message and the line end that closes the command in one write: a small
    // write on its own would wait for the acknowledgement of the one before it.
    sendBuffer_ = std::move(lead);
    if (bytes)
        sendBuffer_.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    sendBuffer_ += "\r\n";
    const CURLcode code = connection_.SendBytes(sendBuffer_, wait_);
    sendBuffer_.clear();
    return code;
}

IMAPLineAction IMAPAppendPipeline::Fail(CURLcode code, std::string text)
{
    failure_ = code;
    if (!text.empty())
        errorText_ = std::move(text);
    return {false, IMAPLiteralRoute::Header};
}

IMAPLineAction IMAPAppendPipeline::LineDone(const IMAPLine& line)
{
    IMAPLineAction keep;
    if (line.afterLiteral)
        return keep;
    const std::string_view head = line.head;
    if (head.substr(0, 2) == "* ") {
        // A BYE is followed by the end of the connection, which fails what is still unanswered.
        if (line.complete)
            TrackIMAPMailboxSize(connection_.State(), head);
        return keep;
    }
    if (head.substr(0, 1) == "+") {
        if (!awaitingContinuation_)
            return Fail(CURLE_WEIRD_SERVER_REPLY, "Unexpected continuation response");
        const size_t index = *awaitingContinuation_;
        awaitingContinuation_.reset();
        const CURLcode code = SendLiteral(index, {});
        return code == CURLE_OK ? keep : Fail(code, {});
    }
    const size_t space = head.find(' ');
    if (space == std::string_view::npos)
        return keep;
    const auto found = outstanding_.find(std::string(head.substr(0, space)));
    // An answer to no command of this batch changes none of its messages.
    if (found == outstanding_.end())
        return keep;
    const size_t index = found->second;
    auto& item = (*request_.appendBatch)[index];
    item.answered = true;
    item.result = head.substr(space + 1, 2) == "OK" ? CURLE_OK : CURLE_UPLOAD_FAILED;
    item.answer.assign(WithoutLineEnd(head));
    bytesInFlight_ -= std::min(bytesInFlight_, item.bytes ? item.bytes->size() : size_t(0));
    outstanding_.erase(found);
    // Refused before its literal was asked for: the server reads no literal for it.
    if (awaitingContinuation_ == index)
        awaitingContinuation_.reset();
    return keep;
}

CURLcode IMAPAppendPipeline::Run()
{
    auto& items = *request_.appendBatch;
    for (auto& item : items) {
        item.result = CURLE_OK;
        item.answered = false;
        item.answer.clear();
    }
    connection_.State().state = IMAPHandlerState::AppendFinal;
    IMAPResponseReader reader;
    std::string& pending = connection_.Pending();
    while (failure_ == CURLE_OK && (next_ < items.size() || !outstanding_.empty())) {
        while (!awaitingContinuation_ && next_ < items.size() && WindowHasRoom()) {
            if (AbortedByCaller(request_)) {
                failure_ = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            const CURLcode sent = SendNext();
            if (sent != CURLE_OK) {
                failure_ = sent;
                break;
            }
        }
        if (failure_ != CURLE_OK)
            break;
        // The rest was left out: no answer to wait for.
        if (outstanding_.empty())
            continue;
        if (pending.empty()) {
            const CURLcode received = connection_.ReceiveMore(wait_, errorText_);
            if (received != CURLE_OK) {
                failure_ = received;
                break;
            }
        }
        const size_t used = reader.Feed(pending.data(), pending.size(), *this);
        pending.erase(0, used);
        if (reader.Error() != CURLE_OK) {
            errorText_ = reader.ErrorText();
            failure_ = reader.Error();
        }
    }
    if (failure_ == CURLE_SEND_ERROR && !reader.Stopped() && reader.Error() == CURLE_OK) {
        // A server that closes the connection while messages still go out may have answered
        // earlier ones first: those answers are read before the rest count as lost.
        IMAPWaitContext drain = wait_;
        drain.responseTimeout = std::min(drain.responseTimeout, kDrainWait);
        std::string ignored;
        while (!outstanding_.empty() && connection_.ReceiveMore(drain, ignored) == CURLE_OK) {
            const size_t used = reader.Feed(pending.data(), pending.size(), *this);
            pending.erase(0, used);
            if (reader.Stopped() || reader.Error() != CURLE_OK)
                break;
        }
        failure_ = CURLE_SEND_ERROR;
    }
    if (failure_ != CURLE_OK) {
        for (auto& item : items) {
            if (!item.answered && !item.leftOut)
                item.result = failure_;
        }
        return failure_;
    }
    atRest_ = true;
    return CURLE_OK;
}

}  // namespace DVIMAP
