#include "streams/LineReader.h"

#include <cstring>

#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint64_t Repeat(uint8_t byte)
{
    return 0x0101010101010101ULL * byte;
}

// True when some byte of the word is zero.
constexpr bool HasZeroByte(uint64_t word)
{
    return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

// First CR or LF in [begin, end), or end. Whole words are tested first; the byte loop then only
// runs over the word that holds the hit and the tail.
const uint8_t* FindLineEnd(const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* p = begin;
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (HasZeroByte(word ^ Repeat('\r')) || HasZeroByte(word ^ Repeat('\n')))
            break;
        p += 8;
    }
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n')
            return p;
    return end;
}

}  // namespace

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
    buffer_ = std::make_unique<uint8_t[]>(kBlockSize);
    data_ = buffer_.get();
    length_ = 0;
    Refill();
    total_ = 0;
}

void DVLineReader::Refill()
{
    total_ += length_;
    scan_ = 0;
    length_ = ReadFromStreamHandle(handle_, buffer_.get(), kBlockSize);
    if (length_ > kBlockSize)
        length_ = 0;  // a stream that claims more than it was given is not believed
}

bool DVLineReader::Scan(std::string& line, bool& endedWithFinalCR)
{
    endedWithFinalCR = false;
    const uint8_t* begin = data_ + scan_;
    const uint8_t* end = data_ + length_;
    const uint8_t* hit = FindLineEnd(begin, end);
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
