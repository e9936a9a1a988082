// A pull filter that converts text from one character set to another while it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/TextEncodingInfo.h"
#include "streams/DataFilter.h"

struct UConverter;

namespace DraveneStringUtilities {
class DOSCodePage;
}

namespace DraveneMIMEEngineCommon {

// UTF-16LE (code page 1200) on either side needs no converter: the bytes are taken or given as
// they are. Unmappable characters become the converters' substitution characters.
class DVStringEncodingFilter : public DVDataFilter {
public:
    // Throws std::runtime_error "DVStringEncodingFilter : ucnv_open failed with <charset>, invalid
    // target converter." when ICU cannot open a side, so the caller can fall back instead of
    // getting bytes labelled with the wrong charset.
    DVStringEncodingFilter(std::shared_ptr<DVDataStreamIn> source, DraveneStringUtilities::TextEncodingRef from,
                           DraveneStringUtilities::TextEncodingRef to);
    ~DVStringEncodingFilter() override;
    DVStringEncodingFilter(const DVStringEncodingFilter&) = delete;
    DVStringEncodingFilter& operator=(const DVStringEncodingFilter&) = delete;

    // Not known.
    uint64_t GetSize_UnLocked() override { return 0; }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    static constexpr uint64_t kSourcePiece = 256;

    // Turns the next source bytes into UTF-16 and hands them to the target side.
    void ConvertPiece(const char* bytes, uint64_t count, uint8_t* out, uint64_t room, uint64_t& delivered);
    void EmitUnits(const char16_t* units, uint64_t count, bool flush, uint8_t* out, uint64_t room,
                   uint64_t& delivered);
    void KeepPending(const char* bytes, uint64_t count);

    // Converted text not yet delivered; what one source piece can give at most.
    std::vector<uint8_t> pending_;
    uint64_t pendingCount_ = 0;
    UConverter* from_ = nullptr;
    UConverter* to_ = nullptr;
    // The DOS code pages convert through their own tables instead of ICU's IBM ones.
    const DraveneStringUtilities::DOSCodePage* fromDOS_ = nullptr;
    const DraveneStringUtilities::DOSCodePage* toDOS_ = nullptr;
    // The target side wrote the '?' of a surrogate pair whose low half is still to come.
    bool afterHighSurrogate_ = false;
    // A UTF-16LE source keeps an odd byte until its partner arrives.
    bool hasOddByte_ = false;
    uint8_t oddByte_ = 0;
    bool sourceEnded_ = false;
};

}  // namespace DraveneMIMEEngineCommon
