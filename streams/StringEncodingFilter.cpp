#include "streams/StringEncodingFilter.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/text/DOSCodePages.h"
#include "core/text/WindowsCodePages.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int32_t kUTF16LECodePage = 1200;
constexpr uint64_t kScratchUnits = 1024;

UConverter* OpenSide(const DraveneStringUtilities::TextEncodingRef& encoding)
{
    if (!encoding)
        throw std::invalid_argument("DVStringEncodingFilter : no encoding given.");
    if (encoding->CodePage() == kUTF16LECodePage || DraveneStringUtilities::DOSCodePage::ForCodePage(encoding->CodePage()))
        return nullptr;
    int status = 0;
    UConverter* converter =
        DraveneStringUtilities::OpenWindowsConverter(encoding->CodePage(), encoding->CharsetName().c_str(), &status);
    if (converter == nullptr)
        throw std::runtime_error("DVStringEncodingFilter : ucnv_open failed with " + encoding->CharsetName() +
                                 ", invalid target converter.");
    return converter;
}

}  // namespace

DVStringEncodingFilter::DVStringEncodingFilter(std::shared_ptr<DVDataStreamIn> source,
                                               DraveneStringUtilities::TextEncodingRef from,
                                               DraveneStringUtilities::TextEncodingRef to)
    : DVDataFilter(std::move(source))
{
    pending_.resize(1024);
    fromDOS_ = from ? DraveneStringUtilities::DOSCodePage::ForCodePage(from->CodePage()) : nullptr;
    toDOS_ = to ? DraveneStringUtilities::DOSCodePage::ForCodePage(to->CodePage()) : nullptr;
    from_ = OpenSide(from);
    try {
        to_ = OpenSide(to);
    } catch (...) {
        if (from_ != nullptr)
            ucnv_close(from_);
        throw;
    }
}

DVStringEncodingFilter::~DVStringEncodingFilter()
{
    if (from_ != nullptr)
        ucnv_close(from_);
    if (to_ != nullptr)
        ucnv_close(to_);
}

void DVStringEncodingFilter::KeepPending(const char* bytes, uint64_t count)
{
    if (pendingCount_ + count > pending_.size())
        pending_.resize(pendingCount_ + count);
    std::memcpy(pending_.data() + pendingCount_, bytes, count);
    pendingCount_ += count;
}

void DVStringEncodingFilter::EmitUnits(const char16_t* units, uint64_t count, bool flush, uint8_t* out,
                                       uint64_t room, uint64_t& delivered)
{
    if (toDOS_ != nullptr) {
        if (count == 0)
            return;
        // One byte per unit at most: straight into the caller's buffer while it has room.
        std::vector<uint8_t> bytes(count);
        const size_t size = toDOS_->Encode(units, count, bytes.data(), afterHighSurrogate_);
        const uint64_t direct = pendingCount_ > 0 ? 0 : std::min<uint64_t>(size, room - delivered);
        std::memcpy(out + delivered, bytes.data(), direct);
        delivered += direct;
        KeepPending(reinterpret_cast<const char*>(bytes.data()) + direct, size - direct);
        return;
    }
    if (to_ == nullptr) {
        const char* bytes = reinterpret_cast<const char*>(units);
        const uint64_t size = count * 2;
        const uint64_t direct = pendingCount_ > 0 ? 0 : std::min(size, room - delivered) & ~uint64_t(1);
        std::memcpy(out + delivered, bytes, direct);
        delivered += direct;
        KeepPending(bytes + direct, size - direct);
        return;
    }
    const UChar* source = units;
    const UChar* sourceLimit = units + count;
    // Straight into the caller's buffer while it has room; the rest of this piece goes pending.
    if (pendingCount_ == 0 && delivered < room) {
        char* target = reinterpret_cast<char*>(out + delivered);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(to_, &target, reinterpret_cast<char*>(out + room), &source, sourceLimit, nullptr,
                         flush, &status);
        delivered = static_cast<uint64_t>(reinterpret_cast<uint8_t*>(target) - out);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            return;
    }
    for (;;) {
        char scratch[1024];
        char* target = scratch;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(to_, &target, scratch + sizeof scratch, &source, sourceLimit, nullptr, flush, &status);
        KeepPending(scratch, static_cast<uint64_t>(target - scratch));
        if (status != U_BUFFER_OVERFLOW_ERROR)
            return;
    }
}

void DVStringEncodingFilter::ConvertPiece(const char* bytes, uint64_t count, uint8_t* out, uint64_t room,
                                          uint64_t& delivered)
{
    const bool flush = sourceEnded_;
    if (fromDOS_ != nullptr) {
        char16_t units[kSourcePiece];
        fromDOS_->Decode(reinterpret_cast<const uint8_t*>(bytes), count, units);
        EmitUnits(units, count, flush, out, room, delivered);
        return;
    }
    if (from_ == nullptr) {
        // Whole code units only; an odd byte waits for the next piece, and one left at the end
        // of the source is dropped.
        char units[kSourcePiece + 2];
        uint64_t n = 0;
        if (hasOddByte_)
            units[n++] = static_cast<char>(oddByte_);
        std::memcpy(units + n, bytes, count);
        n += count;
        hasOddByte_ = (n % 2) != 0 && !flush;
        if (hasOddByte_)
            oddByte_ = static_cast<uint8_t>(units[n - 1]);
        char16_t aligned[(kSourcePiece + 2) / 2];
        std::memcpy(aligned, units, n & ~uint64_t(1));
        EmitUnits(aligned, n / 2, flush, out, room, delivered);
        return;
    }
    const char* source = bytes;
    const char* sourceLimit = bytes + count;
    for (;;) {
        UChar scratch[kScratchUnits];
        UChar* target = scratch;
        UErrorCode status = U_ZERO_ERROR;
        // The converter keeps a character cut between two pieces and finishes it with the next.
        ucnv_toUnicode(from_, &target, scratch + kScratchUnits, &source, sourceLimit, nullptr, flush, &status);
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        EmitUnits(scratch, static_cast<uint64_t>(target - scratch), flush && !more, out, room, delivered);
        if (!more)
            return;
    }
}

uint64_t DVStringEncodingFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    for (;;) {
        const uint64_t n = std::min(pendingCount_, count - delivered);
        std::memcpy(out + delivered, pending_.data(), n);
        std::memmove(pending_.data(), pending_.data() + n, pendingCount_ - n);
        pendingCount_ -= n;
        delivered += n;
        if (delivered == count || sourceEnded_)
            break;
        char piece[kSourcePiece];
        const uint64_t got = ReadFully(piece, kSourcePiece);
        sourceEnded_ = got < kSourcePiece;
        ConvertPiece(piece, got, out, count, delivered);
    }
    return delivered;
}

}  // namespace DraveneMIMEEngineCommon
