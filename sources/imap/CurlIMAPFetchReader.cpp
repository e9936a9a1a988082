#include "sources/imap/CurlIMAPFetchReader.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <new>

#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPResponseReader.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr size_t kAppendPiece = 64 * 1024;
// What of a server's closing words is kept for the log.
constexpr size_t kMaxServerWords = 300;

size_t FindIgnoringCase(std::string_view text, std::string_view word, size_t from = 0)
{
    if (word.size() > text.size())
        return std::string_view::npos;
    for (size_t i = from; i + word.size() <= text.size(); ++i) {
        if (DVIMAP::EqualsIgnoringASCIICase(text.substr(i, word.size()), word))
            return i;
    }
    return std::string_view::npos;
}

// The digits right after the first "UID " of the text; nothing when there is no "UID ",
// a protocol error (false) when what follows is no 32-bit number.
bool ReadFetchUID(std::string_view text, int64_t& uid)
{
    const size_t at = FindIgnoringCase(text, "UID ");
    if (at == std::string_view::npos)
        return true;
    size_t end = at + 4;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    const auto value = DVIMAP::ParseIMAPNumber32(text.substr(at + 4, end - at - 4));
    if (!value)
        return false;
    uid = *value;
    return true;
}

}  // namespace

std::string ServerWithheldMessage(uint32_t uid, const IMAPFetchEnding& ending, bool closed)
{
    std::string text = (closed ? "the server closed the connection instead of giving the message with UID "
                                   : "the server refused the message with UID ") +
                       std::to_string(uid);
    return text + (ending.serverWords.empty() ? std::string(", without a reason")
                                              : ": \"" + ending.serverWords + "\"");
}

CurlIMAPFetchReader::CurlIMAPFetchReader(Callback callback, RefusalCallback refused)
    : callback_(std::move(callback)), refusedCallback_(std::move(refused)),
      firstResultFuture_(firstResult_.get_future())
{
}

void CurlIMAPFetchReader::ReportRefusal(const std::string& why)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - The message with UID [%" PRId64
                                    "] is not fetched: %s\n",
           uid_, why.c_str());
    // A refusal for want of memory is told with what memory is left; the reading goes on without.
    try {
        if (refusedCallback_)
            refusedCallback_(uid_ < 0 ? 0 : static_cast<uint32_t>(uid_), why);
    } catch (const std::bad_alloc&) {
    }
}

void CurlIMAPFetchReader::NoteEnding(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.front() == '+')
        return;
    std::string_view rest = line.substr(space + 1);
    const bool untagged = line.substr(0, space) == "*";
    const auto startsWith = [&rest](std::string_view word) {
        return rest.size() >= word.size() && DVIMAP::EqualsIgnoringASCIICase(rest.substr(0, word.size()), word) &&
               (rest.size() == word.size() || rest[word.size()] == ' ');
    };
    if (untagged) {
        // "* 3 EXISTS" of the selection or "* 3 FETCH": the session is at the mailbox. Lines
        // before (a greeting, the login's) say nothing of a message.
        size_t digits = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits > 0 && digits < rest.size() && rest[digits] == ' ') {
            rest.remove_prefix(digits + 1);
            if (startsWith("EXISTS") || startsWith("FETCH"))
                ending_.answered = true;
            return;
        }
        if (!startsWith("BYE") || !ending_.answered)
            return;
    } else if (!(startsWith("NO") || startsWith("BAD"))) {
        return;
    }
    ending_.bye = untagged;
    ending_.serverWords.clear();
    // Shown in the log as the server sent it, without bytes that would break its lines.
    for (const char c : rest.substr(0, kMaxServerWords))
        ending_.serverWords += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
}

void CurlIMAPFetchReader::SetResult(CURLcode code)
{
    std::lock_guard<std::mutex> hold(resultLock_);
    if (resultSet_)
        return;
    resultSet_ = true;
    firstResult_.set_value(code);
}

CURLcode CurlIMAPFetchReader::WaitFirstResult()
{
    return firstResultFuture_.get();
}

void CurlIMAPFetchReader::Fail()
{
    failed_ = true;
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    literalSize_ = -1;
    SetResult(CURLE_WEIRD_SERVER_REPLY);
}

void CurlIMAPFetchReader::Refuse(const char* why)
{
    const uint64_t held = std::min<uint64_t>(buffer_.size() - start_, static_cast<uint64_t>(literalSize_));
    try {
        refusal_ = "its " + std::to_string(literalSize_) + " bytes " + why;
    } catch (const std::bad_alloc&) {
        refusal_.clear();
    }
    skipRemaining_ = static_cast<uint64_t>(literalSize_) - held;
    // The bytes that follow the literal are kept; the literal's own are let go.
    buffer_.erase(0, start_ + static_cast<size_t>(held));
    try {
        buffer_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // The place is given back with the next compaction.
    }
    // Told at once: the server may never send the rest of what it announced.
    ReportRefusal(refusal_);
    start_ = 0;
    scanned_ = 0;
    literalSize_ = 0;
    refused_ = true;
}

void CurlIMAPFetchReader::Consume(size_t count)
{
    start_ += count;
    scanned_ = 0;
}

bool CurlIMAPFetchReader::OpenLiteral(std::string_view line)
{
    const size_t brace = line.find('{');
    const size_t close = line.find('}', brace);
    const auto size = DVIMAP::ParseIMAPNumber64(line.substr(brace + 1, close - brace - 1));
    if (!size || *size > DVIMAP::kMaxIMAPLiteralSize)
        return false;
    uid_ = -1;
    if (!ReadFetchUID(line, uid_))
        return false;
    internalDate_ = DVIMAP::FindIMAPInternalDate(line).value_or(0);
    literalSize_ = static_cast<int64_t>(*size);
    DV_LOG(DraveneCommon::LogDiagnostic, "%s CurlIMAPFetchReader - Started reading asset UID [%" PRId64
                                         "], size [%" PRId64 "]\n",
           uid_, literalSize_);
    return true;
}

bool CurlIMAPFetchReader::Step()
{
    if (failed_)
        return false;
    const std::string_view pending = std::string_view(buffer_).substr(start_);
    if (skipRemaining_ > 0) {
        const size_t passed = static_cast<size_t>(std::min<uint64_t>(pending.size(), skipRemaining_));
        Consume(passed);
        skipRemaining_ -= passed;
        return skipRemaining_ == 0 && passed < pending.size();
    }
    if (literalSize_ < 0) {
        const size_t feed = pending.find('\n', scanned_);
        if (feed == std::string_view::npos) {
            scanned_ = pending.size();
            if (pending.size() > kMaxFetchLineBytes) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - A FETCH response line of more "
                                                "than %zu bytes ends the reading\n",
                       kMaxFetchLineBytes);
                Fail();
            }
            return false;
        }
        const std::string_view line = pending.substr(0, feed + 1);
        const size_t fetch = FindIgnoringCase(line, "FETCH");
        const size_t brace = fetch == std::string_view::npos ? fetch : line.find('{', fetch);
        const bool literal = brace != std::string_view::npos && line.find('}', brace) != std::string_view::npos;
        if (literal) {
            if (!OpenLiteral(line)) {
                Fail();
                return false;
            }
            Consume(feed + 1);
            ending_.answered = true;
            SetResult(CURLE_OK);
            if (static_cast<uint64_t>(literalSize_) > kMaxIMAPMessageBytes)
                Refuse("are more than a message may have");
            return true;
        }
        NoteEnding(line);
        Consume(feed + 1);
        return true;
    }
    const size_t size = static_cast<size_t>(literalSize_);
    if (pending.size() <= size)
        return false;
    // What follows the literal up to its ")" or the line end; blanks are neither, so the search
    // can go on where the previous one stopped.
    const size_t end = pending.find_first_of(")\n", std::max(size, scanned_));
    if (end == std::string_view::npos) {
        scanned_ = pending.size();
        // The rest of the response line is a line like any other.
        if (pending.size() - size > kMaxFetchLineBytes) {
            if (!refused_)
                ReportRefusal("its closing does not come within " + std::to_string(kMaxFetchLineBytes) +
                              " bytes after its " + std::to_string(literalSize_) + " bytes");
            DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - A FETCH response line of more "
                                            "than %zu bytes ends the reading\n",
                   kMaxFetchLineBytes);
            Fail();
        }
        return false;
    }
    scanned_ = 0;
    if (pending[end] == '\n') {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - Improper closing detected for asset UID [%" PRId64
                                        "], size [%" PRId64 "]\n",
               uid_, literalSize_);
        if (!refused_)
            ReportRefusal("the server's answer does not close after its announced " + std::to_string(literalSize_) +
                          " bytes");
        literalSize_ = -1;
        uid_ = -1;
        refused_ = false;
        return true;
    }
    const bool unnamed = uid_ < 0;
    if (unnamed && !ReadFetchUID(pending.substr(size, end - size), uid_)) {
        Fail();
        return false;
    }
    // A refusal told before the answer named the message is told again with its UID.
    if (refused_ && unnamed && uid_ >= 0)
        ReportRefusal(refusal_);
    // The server may name the internal date after the literal (up to its closing parenthesis,
    // which a quoted date-time never holds).
    if (internalDate_ == 0)
        internalDate_ = DVIMAP::FindIMAPInternalDate(pending.substr(size, end - size)).value_or(0);
    DV_LOG(DraveneCommon::LogDiagnostic, "%s CurlIMAPFetchReader - Finished reading asset UID [%" PRId64
                                         "], size [%" PRId64 "]\n",
           uid_, literalSize_);
    const uint32_t uid = uid_ < 0 ? 0 : static_cast<uint32_t>(uid_);
    std::shared_ptr<IAsset> item;
    if (!refused_) {
        try {
            auto content =
                std::make_shared<std::vector<uint8_t>>(pending.begin(), pending.begin() + static_cast<long>(size));
            auto message = std::make_shared<EMLEmailAsset>(std::move(content), 0);
            message->SetArrivalDate(internalDate_);
            item = std::move(message);
        } catch (const std::bad_alloc&) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - The message with UID [%" PRId64
                                            "] is not fetched: its %" PRId64 " bytes cannot be held in memory\n",
                   uid_, literalSize_);
        }
    }
    Consume(end + 1);
    literalSize_ = -1;
    uid_ = -1;
    internalDate_ = 0;
    refused_ = false;
    // A refused message reaches the callback as no item, so the caller knows it was answered.
    if (callback_)
        callback_(std::move(item), uid);
    return true;
}

uint64_t CurlIMAPFetchReader::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (failed_)
        return 0;
    std::string_view in(static_cast<const char*>(bytes), static_cast<size_t>(count));
    while (!in.empty()) {
        // The bytes of a refused literal never enter the buffer.
        if (skipRemaining_ > 0 && start_ >= buffer_.size()) {
            const size_t passed = static_cast<size_t>(std::min<uint64_t>(in.size(), skipRemaining_));
            in.remove_prefix(passed);
            skipRemaining_ -= passed;
            continue;
        }
        // In pieces, so that a literal refused in the middle of a chunk drops the rest of it.
        const size_t piece = std::min(in.size(), kAppendPiece);
        try {
            buffer_.append(in.data(), piece);
        } catch (const std::bad_alloc&) {
            if (literalSize_ <= 0) {
                Fail();
                return 0;
            }
            // The message costs its own place in the backup, never the process.
            Refuse("cannot be held in memory");
            continue;
        }
        in.remove_prefix(piece);
        while (Step()) {
        }
        if (failed_)
            return 0;
        if (start_ > 0 && start_ >= buffer_.size() - start_) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
    }
    return count;
}

}  // namespace DraveneMIMEEngineCommon
