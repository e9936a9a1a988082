#include "streams/LineReader.h"

#include <cstring>

#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

DVLineReader::DVLineReader(LockedData<DVDataStreamIn> handle) : handle_(std::move(handle))
{
    if (!handle_)
        return;
    if (auto* vectorData = dynamic_cast<DVByteVectorData*>(handle_.data.get())) {
        memory_ = vectorData->Data();
        data_ = memory_->data();
        length_ = memory_->size();
        return;
    }
    ownsBuffer_ = true;
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    data_ = buffer_.get();
    length_ = 0;
    Refill();
    total_ = 0;
}

const uint8_t* DVLineReader::FindLineEnd()
{
    const uint8_t* begin = data_ + scan_;
    // The next LF is remembered, so text with CR alone as its line end does not search the rest of
    // the block for an LF at every line.
    if (!lineFeedKnown_ || lineFeedAt_ < scan_) {
        const auto* lineFeed = static_cast<const uint8_t*>(std::memchr(begin, '\n', static_cast<size_t>(length_ - scan_)));
        lineFeedAt_ = lineFeed != nullptr ? static_cast<uint64_t>(lineFeed - data_) : length_;
        lineFeedKnown_ = true;
    }
    const uint8_t* limit = data_ + lineFeedAt_;
    const auto* carriageReturn =
        static_cast<const uint8_t*>(std::memchr(begin, '\r', static_cast<size_t>(limit - begin)));
    return carriageReturn != nullptr ? carriageReturn : limit;
}

void DVLineReader::Refill()
{
    total_ += length_;
    scan_ = 0;
    lineFeedKnown_ = false;
    carriageReturnKnown_ = false;
    length_ = ReadFromStreamHandle(handle_, buffer_.get(), kBlockSize);
    if (length_ > kBlockSize)
        length_ = 0;  // a stream that claims more than it was given is not believed
}

bool DVLineReader::Scan(std::string& line, bool& endedWithFinalCR)
{
    endedWithFinalCR = false;
    const uint8_t* begin = data_ + scan_;
    const uint8_t* end = data_ + length_;
    const uint8_t* hit = FindLineEnd();
    line.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(hit - begin));
    scan_ = static_cast<uint64_t>(hit - data_);
    if (hit == end)
        return false;
    if (data_[scan_] == '\r') {
        ++scan_;
        if (scan_ == length_) {
            endedWithFinalCR = true;
            return true;
        }
    }
    if (scan_ < length_ && data_[scan_] == '\n')
        ++scan_;
    return true;
}

size_t DVLineReader::AppendPlainLinesBefore(std::string& text, std::string_view prefix)
{
    if (data_ == nullptr || scan_ >= length_ || prefix.empty())
        return 0;
    const uint8_t* begin = data_ + scan_;
    const auto rest = static_cast<size_t>(length_ - scan_);
    if (rest >= prefix.size() && std::memcmp(begin, prefix.data(), prefix.size()) == 0)
        return 0;
    // The CR is remembered for the block, so that text without one is searched once per block.
    if (!carriageReturnKnown_ || carriageReturnAt_ < scan_) {
        const auto* found = static_cast<const uint8_t*>(std::memchr(begin, '\r', rest));
        carriageReturnAt_ = found != nullptr ? static_cast<uint64_t>(found - data_) : length_;
        carriageReturnKnown_ = true;
    }
    const auto plain = static_cast<size_t>(carriageReturnAt_ - scan_);
    // An LF followed by the prefix ends the last line taken; without one, the last LF in hand does.
    const uint8_t* end = begin + plain;
    const uint8_t* lineFeed = nullptr;
    for (const uint8_t* at = begin;;) {
        const auto* next = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (next == nullptr)
            break;
        lineFeed = next;
        at = next + 1;
        if (static_cast<size_t>(end - at) >= prefix.size() && std::memcmp(at, prefix.data(), prefix.size()) == 0)
            break;
    }
    if (lineFeed == nullptr)
        return 0;
    const auto count = static_cast<size_t>(lineFeed + 1 - begin);
    text.append(reinterpret_cast<const char*>(begin), count);
    scan_ += count;
    return count;
}

bool DVLineReader::ReadLine(std::string& line)
{
    if (data_ == nullptr)
        return false;
    bool finalCR = false;
    if (!ownsBuffer_)
        return Scan(line, finalCR);
    for (;;) {
        if (Scan(line, finalCR)) {
            // A CR that closes the block may be the first half of CR LF.
            if (finalCR) {
                Refill();
                if (length_ > 0 && data_[0] == '\n')
                    scan_ = 1;
            }
            return true;
        }
        Refill();
        if (length_ == 0)
            return false;
    }
}

}  // namespace DraveneMIMEEngineCommon
