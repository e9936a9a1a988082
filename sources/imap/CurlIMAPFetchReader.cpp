#include "sources/imap/CurlIMAPFetchReader.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>

#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPResponseReader.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace DraveneMIMEEngineCommon {

namespace {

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

CurlIMAPFetchReader::CurlIMAPFetchReader(Callback callback)
    : callback_(std::move(callback)), firstResultFuture_(firstResult_.get_future())
{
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
    if (literalSize_ < 0) {
        const size_t feed = pending.find('\n', scanned_);
        if (feed == std::string_view::npos) {
            scanned_ = pending.size();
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
            SetResult(CURLE_OK);
            return true;
        }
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
        return false;
    }
    scanned_ = 0;
    if (pending[end] == '\n') {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - Improper closing detected for asset UID [%" PRId64
                                        "], size [%" PRId64 "]\n",
               uid_, literalSize_);
        literalSize_ = -1;
        uid_ = -1;
        return true;
    }
    if (uid_ < 0 && !ReadFetchUID(pending.substr(size, end - size), uid_)) {
        Fail();
        return false;
    }
    DV_LOG(DraveneCommon::LogDiagnostic, "%s CurlIMAPFetchReader - Finished reading asset UID [%" PRId64
                                         "], size [%" PRId64 "]\n",
           uid_, literalSize_);
    auto content = std::make_shared<std::vector<uint8_t>>(pending.begin(), pending.begin() + static_cast<long>(size));
    const uint32_t uid = uid_ < 0 ? 0 : static_cast<uint32_t>(uid_);
    Consume(end + 1);
    literalSize_ = -1;
    uid_ = -1;
    if (callback_)
        callback_(std::make_shared<EMLEmailAsset>(std::move(content), 0), uid);
    return true;
}

uint64_t CurlIMAPFetchReader::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (failed_)
        return 0;
    buffer_.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
    while (Step()) {
    }
    if (failed_)
        return 0;
    if (start_ > 0 && start_ >= buffer_.size() - start_) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return count;
}

}  // namespace DraveneMIMEEngineCommon
