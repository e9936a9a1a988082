#include "sources/imap/CurlIMAPFetchReader.h"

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
    literalSize_ = -1;
    SetResult(CURLE_WEIRD_SERVER_REPLY);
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
    if (literalSize_ < 0) {
        const size_t feed = buffer_.find('\n', scanned_);
        if (feed == std::string::npos) {
            scanned_ = buffer_.size();
            return false;
        }
        scanned_ = 0;
        const std::string_view line(buffer_.data(), feed + 1);
        const size_t fetch = FindIgnoringCase(line, "FETCH");
        const size_t brace = fetch == std::string_view::npos ? fetch : line.find('{', fetch);
        const bool literal = brace != std::string_view::npos && line.find('}', brace) != std::string_view::npos;
        if (literal) {
            if (!OpenLiteral(line)) {
                Fail();
                return false;
            }
            buffer_.erase(0, feed + 1);
            SetResult(CURLE_OK);
            return true;
        }
        buffer_.erase(0, feed + 1);
        return true;
    }
    const size_t size = static_cast<size_t>(literalSize_);
    if (buffer_.size() <= size)
        return false;
    size_t at = size;
    while (at < buffer_.size() && (buffer_[at] == ' ' || buffer_[at] == '\t'))
        ++at;
    const size_t end = buffer_.find_first_of(")\n", at);
    if (end == std::string::npos)
        return false;
    if (buffer_[end] == '\n') {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlIMAPFetchReader - Improper closing detected for asset UID [%" PRId64
                                        "], size [%" PRId64 "]\n",
               uid_, literalSize_);
        literalSize_ = -1;
        uid_ = -1;
        scanned_ = 0;
        return true;
    }
    if (uid_ < 0 && !ReadFetchUID(std::string_view(buffer_).substr(size, end - size), uid_)) {
        Fail();
        return false;
    }
    DV_LOG(DraveneCommon::LogDiagnostic, "%s CurlIMAPFetchReader - Finished reading asset UID [%" PRId64
                                         "], size [%" PRId64 "]\n",
           uid_, literalSize_);
    auto content = std::make_shared<std::vector<uint8_t>>(buffer_.begin(), buffer_.begin() + static_cast<long>(size));
    const uint32_t uid = uid_ < 0 ? 0 : static_cast<uint32_t>(uid_);
    buffer_.erase(0, end + 1);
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
    return failed_ ? 0 : count;
}

}  // namespace DraveneMIMEEngineCommon
