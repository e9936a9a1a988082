#include "sources/mapi/MAPIPropValues.h"

#include <locale>

#include "core/text/HexAndUrl.h"
#include "core/time/EpochConversions.h"

namespace DraveneMIMEEngineCommon {

bool MAPIPropValues::Read(IMAPIProp* object, std::initializer_list<ULONG> tags, ULONG flags)
{
    values_.reset();
    count_ = 0;
    if (!object || tags.size() == 0)
        return false;
    // Laid out as SPropTagArray: the count, then the tags.
    std::vector<ULONG> array;
    array.reserve(tags.size() + 1);
    array.push_back(static_cast<ULONG>(tags.size()));
    array.insert(array.end(), tags.begin(), tags.end());
    ULONG count = 0;
    const HRESULT result =
        object->GetProps(reinterpret_cast<const SPropTagArray*>(array.data()), flags, &count, values_.Receive());
    if (FAILED(result) || !values_ || count == 0) {
        values_.reset();
        return false;
    }
    count_ = count;
    return true;
}

const SPropValue* MAPIPropValues::Find(ULONG tag) const
{
    for (ULONG k = 0; k < count_; ++k)
        if (values_.get()[k].ulPropTag == tag)
            return &values_.get()[k];
    return nullptr;
}

std::optional<std::u16string> MAPIPropValues::Text(ULONG tag) const
{
    const SPropValue* value = Find(tag);
    if (!value || PROP_TYPE(tag) != PT_UNICODE || !value->Value.lpszW)
        return std::nullopt;
    return std::u16string(value->Value.lpszW);
}

std::optional<int32_t> MAPIPropValues::Long(ULONG tag) const
{
    const SPropValue* value = Find(tag);
    if (!value || PROP_TYPE(tag) != PT_LONG)
        return std::nullopt;
    return static_cast<int32_t>(value->Value.l);
}

std::optional<uint64_t> MAPIPropValues::FileTime(ULONG tag) const
{
    const SPropValue* value = Find(tag);
    if (!value || PROP_TYPE(tag) != PT_SYSTIME)
        return std::nullopt;
    return (static_cast<uint64_t>(value->Value.ft.dwHighDateTime) << 32) | value->Value.ft.dwLowDateTime;
}

const SBinary* MAPIPropValues::Binary(ULONG tag) const
{
    const SPropValue* value = Find(tag);
    if (!value || PROP_TYPE(tag) != PT_BINARY || (value->Value.bin.cb != 0 && !value->Value.bin.lpb))
        return nullptr;
    return &value->Value.bin;
}

std::string MAPIBytesToHex(const SBinary& bytes)
{
    std::string hex;
    if (bytes.cb && bytes.lpb)
        DraveneStringUtilities::BytesToHex(std::vector<uint8_t>(bytes.lpb, bytes.lpb + bytes.cb), hex);
    return hex;
}

int64_t MAPIFileTimeToUnix(uint64_t fileTime)
{
    Utilities::DVFileTime time;
    time.dwLowDateTime = static_cast<uint32_t>(fileTime);
    time.dwHighDateTime = static_cast<uint32_t>(fileTime >> 32);
    return Utilities::FileTimeToUnix(time);
}

bool MAPITextEqualsIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    const std::locale locale;
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(locale);
    for (size_t k = 0; k < a.size(); ++k)
        if (facet.toupper(static_cast<wchar_t>(a[k])) != facet.toupper(static_cast<wchar_t>(b[k])))
            return false;
    return true;
}

}  // namespace DraveneMIMEEngineCommon
