// The conversion loops under every encoding conversion of the program, shared by the core
// converters and the convenience conversions so that neither copies a result twice.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/TextEncodingInfo.h"

struct UConverter;

namespace DraveneStringUtilities::detail {

// ICU refuses spans beyond 2^30 units in one call; larger inputs are fed in pieces this big.
inline constexpr uint64_t kMaxIcuSpan = uint64_t(1) << 28;

// The converter of an encoding for the length of one conversion. UTF-8, on nearly every hot
// path, uses a converter kept per thread and reset for each use; every other charset is opened
// and closed again. Throws std::runtime_error "<caller> : ucnv_open failed with <charset>,
// invalid target converter." when ICU does not know the charset.
class ConverterLease {
public:
    ConverterLease(const TextEncodingInfo& encoding, const char* caller);
    ~ConverterLease();
    ConverterLease(const ConverterLease&) = delete;
    ConverterLease& operator=(const ConverterLease&) = delete;

    UConverter* Get() const { return converter_; }

private:
    UConverter* converter_ = nullptr;
    bool owned_ = false;
};

// Converts the whole input with the flush set. The output buffer is sized ahead from the
// converter's own character sizes and grows whenever ICU reports an overflow, so a stateful
// charset's escape sequences never cut a result short. False on a conversion error.
bool ToUnicode(UConverter* converter, const char* bytes, uint64_t count, std::u16string& out,
               uint64_t maxSpan = kMaxIcuSpan);
template <class Out>
bool FromUnicode(UConverter* converter, const char16_t* units, uint64_t count, Out& out,
                 uint64_t maxSpan = kMaxIcuSpan);

// The whole conversions with their special cases and error lines; the convenience conversions
// call these so that a narrow result is built in place. `encoding` must not be empty.
std::u16string DecodeToWide(const void* bytes, uint64_t count, const TextEncodingRef& encoding);
template <class Out>
Out EncodeFromWide(const char16_t* units, uint64_t count, const TextEncodingRef& encoding);

}  // namespace DraveneStringUtilities::detail
