#include "sources/imap/CurlIMAPFetchReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <iterator>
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

std::atomic<size_t> readerPeak {0};

}  // namespace

std::string ServerWithheldMessage(uint32_t uid, const IMAPFetchEnding& ending, bool closed)
{
    std::string text = (closed ? "the server closed the connection instead of giving the message with UID "
                                   : "the server refused the message with UID ") +
                       std::to_string(uid);
    return text + (ending.serverWords.empty() ? std::string(", without a reason")
                                              : ": \"" + ending.serverWords + "\"");
}

size_t IMAPFetchReaderPeakBytes()
{
    return readerPeak.load(std::memory_order_relaxed);
}

void ResetIMAPFetchReaderPeakBytes()
{
    readerPeak.store(0, std::memory_order_relaxed);
}

void CurlIMAPFetchReader::NoteHeld()
{
    const size_t held = buffer_.capacity() + literal_.capacity();
    size_t peak = readerPeak.load(std::memory_order_relaxed);
    while (held > peak && !readerPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void CurlIMAPFetchReader::SetAskedUIDs(std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    for (auto& range : ranges) {
        if (range.first > range.second)
            std::swap(range.first, range.second);
    }
    std::sort(ranges.begin(), ranges.end());
    asked_.clear();
    askedCount_ = 0;
    for (const auto& range : ranges) {
        if (!asked_.empty() && uint64_t(range.first) <= uint64_t(asked_.back().second) + 1)
            asked_.back().second = std::max(asked_.back().second, range.second);
        else
            asked_.push_back(range);
    }
    for (const auto& range : asked_)
        askedCount_ += uint64_t(range.second) - range.first + 1;
}

bool CurlIMAPFetchReader::IsAsked(uint32_t uid) const
{
    if (asked_.empty())
        return true;
    const auto after = std::upper_bound(asked_.begin(), asked_.end(), std::make_pair(uid, UINT32_MAX));
    return after != asked_.begin() && std::prev(after)->second >= uid;
}

bool CurlIMAPFetchReader::CountLine()
{
    if (asked_.empty() || ++lines_ <= AnswerLineBound())
        return true;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - The FETCH answer holds more than %" PRIu64
                                    " lines for %" PRIu64 " messages asked for; the reading ends\n",
           AnswerLineBound(), askedCount_);
    tooManyAnswers_ = true;
    Fail(CURLE_WRITE_ERROR);
    return false;
}

bool CurlIMAPFetchReader::BeganMessage()
{
    std::lock_guard<std::mutex> hold(resultLock_);
    return began_;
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
    began_ = code == CURLE_OK;
    firstResult_.set_value(code);
}

CURLcode CurlIMAPFetchReader::WaitFirstResult()
{
    return firstResultFuture_.get();
}

void CurlIMAPFetchReader::Fail(CURLcode code)
{
    failed_ = true;
    buffer_ = std::string();
    literal_ = std::vector<uint8_t>();
    start_ = 0;
    scanned_ = 0;
    literalSize_ = -1;
    SetResult(code);
}

void CurlIMAPFetchReader::DropLiteral()
{
    skipRemaining_ = static_cast<uint64_t>(literalSize_) - literal_.size();
    literal_ = std::vector<uint8_t>();
    scanned_ = 0;
    literalSize_ = 0;
    refused_ = true;
}

void CurlIMAPFetchReader::Refuse(const char* why)
{
    try {
        refusal_ = "its " + std::to_string(literalSize_) + " bytes " + why;
    } catch (const std::bad_alloc&) {
        refusal_.clear();
    }
    DropLiteral();
    // Told at once: the server may never send the rest of what it announced.
    ReportRefusal(refusal_);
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
        // The line end after a message's closing parenthesis ends that message's line.
        const bool closingEnd = afterClosing_ && line.find_first_not_of(" \r\n") == std::string_view::npos;
        afterClosing_ = false;
        if (!closingEnd && !CountLine())
            return false;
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
            // A message not asked for is passed over, and is no beginning of the answer.
            if (uid_ >= 0 && !IsAsked(static_cast<uint32_t>(uid_))) {
                unasked_ = true;
                DropLiteral();
                return true;
            }
            SetResult(CURLE_OK);
            if (static_cast<uint64_t>(literalSize_) > kMaxIMAPMessageBytes) {
                Refuse("are more than a message may have");
                return true;
            }
            try {
                literal_.reserve(static_cast<size_t>(literalSize_));
            } catch (const std::bad_alloc&) {
                // The message costs its own place in the backup, never the process.
                Refuse("cannot be held in memory");
                return true;
            }
            NoteHeld();
            // What arrived of the literal with its line moves to the literal's place.
            const std::string_view rest = std::string_view(buffer_).substr(start_);
            const size_t taken = static_cast<size_t>(std::min<uint64_t>(rest.size(), static_cast<uint64_t>(literalSize_)));
            literal_.insert(literal_.end(), rest.begin(), rest.begin() + static_cast<long>(taken));
            Consume(taken);
            return true;
        }
        NoteEnding(line);
        Consume(feed + 1);
        return true;
    }
    if (literal_.size() < static_cast<uint64_t>(literalSize_) && !refused_)
        return false;
    if (pending.empty())
        return false;
    // What follows the literal up to its ")" or the line end; blanks are neither, so the search
    // can go on where the previous one stopped.
    const size_t end = pending.find_first_of(")\n", scanned_);
    if (end == std::string_view::npos) {
        scanned_ = pending.size();
        // The rest of the response line is a line like any other.
        if (pending.size() > kMaxFetchLineBytes) {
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
        // The literal's bytes are read as lines again: a size announced too large may have taken
        // in the next message's line.
        if (!refused_) {
            try {
                buffer_ = std::string(literal_.begin(), literal_.end()) + std::string(pending);
            } catch (const std::bad_alloc&) {
                buffer_ = std::string(pending);
            }
            start_ = 0;
        }
        literal_ = std::vector<uint8_t>();
        literalSize_ = -1;
        uid_ = -1;
        refused_ = false;
        unasked_ = false;
        return true;
    }
    const bool unnamed = uid_ < 0;
    if (unnamed && !ReadFetchUID(pending.substr(0, end), uid_)) {
        Fail();
        return false;
    }
    // Named only now as a message not asked for: passed over as well.
    if (unnamed && uid_ >= 0 && !IsAsked(static_cast<uint32_t>(uid_)))
        unasked_ = true;
    // A refusal told before the answer named the message is told again with its UID.
    if (refused_ && unnamed && uid_ >= 0 && !unasked_)
        ReportRefusal(refusal_);
    // The server may name the internal date after the literal (up to its closing parenthesis,
    // which a quoted date-time never holds).
    if (internalDate_ == 0)
        internalDate_ = DVIMAP::FindIMAPInternalDate(pending.substr(0, end)).value_or(0);
    DV_LOG(DraveneCommon::LogDiagnostic, "%s CurlIMAPFetchReader - Finished reading asset UID [%" PRId64
                                         "], size [%" PRId64 "]\n",
           uid_, literalSize_);
    const uint32_t uid = uid_ < 0 ? 0 : static_cast<uint32_t>(uid_);
    std::shared_ptr<IAsset> item;
    if (!refused_ && !unasked_) {
        try {
            // The literal's place becomes the item's content, not a copy of it.
            auto content = std::make_shared<std::vector<uint8_t>>(std::move(literal_));
            auto message = std::make_shared<EMLEmailAsset>(std::move(content), 0);
            message->SetArrivalDate(internalDate_);
            item = std::move(message);
        } catch (const std::bad_alloc&) {
            ReportRefusal("its " + std::to_string(literalSize_) + " bytes cannot be held in memory");
        }
    }
    literal_ = std::vector<uint8_t>();
    const bool passedOver = unasked_;
    Consume(end + 1);
    afterClosing_ = true;
    literalSize_ = -1;
    uid_ = -1;
    internalDate_ = 0;
    refused_ = false;
    unasked_ = false;
    // A refused message reaches the callback as no item, so the caller knows it was answered.
    if (callback_ && !passedOver)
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
        // The literal's bytes go to its place, which holds them already.
        const uint64_t literalRest =
            literalSize_ > 0 && !refused_ ? static_cast<uint64_t>(literalSize_) - literal_.size() : 0;
        if (literalRest > 0 && start_ >= buffer_.size()) {
            const size_t taken = static_cast<size_t>(std::min<uint64_t>(in.size(), literalRest));
            literal_.insert(literal_.end(), in.begin(), in.begin() + static_cast<long>(taken));
            in.remove_prefix(taken);
            continue;
        }
        // In pieces, so that a literal opened in the middle of a chunk takes the rest of it.
        const size_t piece = std::min(in.size(), kAppendPiece);
        try {
            buffer_.append(in.data(), piece);
        } catch (const std::bad_alloc&) {
            Fail();
            return 0;
        }
        NoteHeld();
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
