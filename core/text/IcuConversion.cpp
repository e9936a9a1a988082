#include "core/text/IcuConversion.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/text/DOSCodePages.h"
#include "core/text/WindowsCodePages.h"

namespace DraveneStringUtilities::detail {

static_assert(std::is_same_v<UChar, char16_t>, "ICU's code units are the system's wide characters");

namespace {

constexpr int32_t kUTF16LECodePage = 1200;
constexpr int32_t kUTF8CodePage = 65001;
// Room for what a stateful charset writes when the input ends: the escape back to its initial
// state, or a substitution for a truncated last character.
constexpr uint64_t kFlushMargin = 16;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

UConverter* ThreadUTF8Converter(const char* charsetName)
{
    thread_local std::unique_ptr<UConverter, ConverterCloser> cached;
    if (!cached) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(charsetName, &status);
        if (U_FAILURE(status))
            return nullptr;
        cached.reset(converter);
    }
    ucnv_reset(cached.get());
    return cached.get();
}

// Grows a full buffer by at least half, and by enough for what is left at a unit per input unit.
uint64_t GrownSize(uint64_t size, uint64_t remainingInput)
{
    return size + std::max<uint64_t>(size / 2, remainingInput) + kFlushMargin;
}

[[noreturn]] void ThrowNoEncoding(const char* caller)
{
    throw std::invalid_argument(std::string(caller) + " : no encoding given.");
}

// Feeds the input to one ICU conversion direction in spans of at most maxSpan units, writing at
// most maxSpan units a call, and grows `out` whenever ICU fills it. `out` starts sized by the caller
// and ends holding exactly what was written.
template <class OutUnit, class InUnit, class Out, class Step>
bool ConvertInSpans(const InUnit* source, const InUnit* const sourceEnd, Out& out, uint64_t maxSpan, Step step)
{
    uint64_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        const uint64_t remaining = static_cast<uint64_t>(sourceEnd - source);
        const InUnit* spanEnd = remaining > maxSpan ? source + maxSpan : sourceEnd;
        const bool flush = spanEnd == sourceEnd;
        OutUnit* const base = reinterpret_cast<OutUnit*>(out.data());
        OutUnit* target = base + written;
        OutUnit* const targetEnd = target + std::min<uint64_t>(out.size() - written, maxSpan);
        step(&target, targetEnd, &source, spanEnd, flush, &status);
        written = static_cast<uint64_t>(target - base);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            if (written == out.size())
                out.resize(GrownSize(out.size(), static_cast<uint64_t>(sourceEnd - source)));
            continue;
        }
        if (U_FAILURE(status))
            return false;
        if (flush)
            break;
    }
    out.resize(written);
    return true;
}

}  // namespace

ConverterLease::ConverterLease(const TextEncodingInfo& encoding, const char* caller)
{
    if (encoding.CodePage() == kUTF8CodePage) {
        converter_ = ThreadUTF8Converter(encoding.CharsetName().c_str());
    } else {
        int status = 0;
        converter_ = OpenWindowsConverter(encoding.CodePage(), encoding.CharsetName().c_str(), &status);
        owned_ = true;
    }
    if (converter_ == nullptr)
        throw std::runtime_error(std::string(caller) + " : ucnv_open failed with " + encoding.CharsetName() +
                                 ", invalid target converter.");
}

ConverterLease::~ConverterLease()
{
    if (owned_ && converter_ != nullptr)
        ucnv_close(converter_);
}

bool ToUnicode(UConverter* converter, const char* bytes, uint64_t count, std::u16string& out, uint64_t maxSpan)
{
    // A unit per byte is enough for nearly every charset; the few that give more grow the buffer.
    out.resize(count + kFlushMargin);
    return ConvertInSpans<UChar>(bytes, bytes + count, out, maxSpan,
                                 [converter](UChar** target, UChar* targetEnd, const char** source,
                                             const char* sourceEnd, bool flush, UErrorCode* status) {
                                     ucnv_toUnicode(converter, target, targetEnd, source, sourceEnd, nullptr,
                                                    flush, status);
                                 });
}

template <class Out>
bool FromUnicode(UConverter* converter, const char16_t* units, uint64_t count, Out& out, uint64_t maxSpan)
{
    // Sized for the converter's widest character (four bytes at most up front) plus the flush;
    // a stateful charset that needs more than that grows the buffer instead of failing.
    const uint64_t perUnit = std::min<uint64_t>(static_cast<uint64_t>(ucnv_getMaxCharSize(converter)), 4);
    out.resize(count * perUnit + kFlushMargin);
    return ConvertInSpans<char>(units, units + count, out, maxSpan,
                                [converter](char** target, char* targetEnd, const UChar** source,
                                            const UChar* sourceEnd, bool flush, UErrorCode* status) {
                                    ucnv_fromUnicode(converter, target, targetEnd, source, sourceEnd, nullptr,
                                                     flush, status);
                                });
}

template bool FromUnicode(UConverter*, const char16_t*, uint64_t, std::string&, uint64_t);
template bool FromUnicode(UConverter*, const char16_t*, uint64_t, std::vector<uint8_t>&, uint64_t);

std::u16string DecodeToWide(const void* bytes, uint64_t count, const TextEncodingRef& encoding)
{
    constexpr const char* kCaller = "MultiBytesToUTF16LEBytes";
    if (count == 0)
        return {};
    if (!encoding)
        ThrowNoEncoding(kCaller);
    if (encoding->CodePage() == kUTF16LECodePage) {
        std::u16string result(count / 2, u'\0');
        const auto* in = static_cast<const unsigned char*>(bytes);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(result.data(), in, result.size() * 2);
        } else {
            for (size_t i = 0; i < result.size(); ++i)
                result[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        }
        return result;
    }
    if (const DOSCodePage* dos = DOSCodePage::ForCodePage(encoding->CodePage())) {
        std::u16string result(count, u'\0');
        dos->Decode(static_cast<const uint8_t*>(bytes), count, result.data());
        return result;
    }
    ConverterLease converter(*encoding, kCaller);
    std::u16string result;
    if (!ToUnicode(converter.Get(), static_cast<const char*>(bytes), count, result)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MultiBytesToUTF16LEBytes : ucnv_toUnicode failed; in_encoding = %s\n",
               encoding->CharsetName().c_str());
        return {};
    }
    return result;
}

template <class Out>
Out EncodeFromWide(const char16_t* units, uint64_t count, const TextEncodingRef& encoding)
{
    constexpr const char* kCaller = "UTF16LEBytesToMultiBytes";
    if (count == 0)
        return {};
    if (!encoding)
        ThrowNoEncoding(kCaller);
    Out result;
    if (encoding->CodePage() == kUTF16LECodePage) {
        result.resize(count * 2);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(result.data(), units, result.size());
        } else {
            for (uint64_t i = 0; i < count; ++i) {
                result[2 * i] = static_cast<typename Out::value_type>(units[i] & 0xFF);
                result[2 * i + 1] = static_cast<typename Out::value_type>(units[i] >> 8);
            }
        }
        return result;
    }
    if (const DOSCodePage* dos = DOSCodePage::ForCodePage(encoding->CodePage())) {
        result.resize(count);
        bool afterHighSurrogate = false;
        result.resize(dos->Encode(units, count, reinterpret_cast<uint8_t*>(result.data()), afterHighSurrogate));
        return result;
    }
    ConverterLease converter(*encoding, kCaller);
    if (!FromUnicode(converter.Get(), units, count, result)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: UTF16LEBytesToMultiBytes : ucnv_fromUnicode failed; out_encoding = %s\n",
               encoding->CharsetName().c_str());
        return {};
    }
    return result;
}

template std::string EncodeFromWide(const char16_t*, uint64_t, const TextEncodingRef&);
template std::vector<uint8_t> EncodeFromWide(const char16_t*, uint64_t, const TextEncodingRef&);

}  // namespace DraveneStringUtilities::detail
