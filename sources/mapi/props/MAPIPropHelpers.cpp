#include "sources/mapi/props/MAPIPropHelpers.h"

#include <bit>
#include <cstring>

#include "core/time/EpochConversions.h"
#include "platform/mapi/MAPIMemory.h"

namespace DraveneMIMEEngineCommon {

namespace {

using DVPlatform::MAPIBufferPtr;

HRESULT SetOne(IMAPIProp* object, const SPropValue& value)
{
    if (object == nullptr)
        return MAPI_E_INVALID_PARAMETER;
    MAPIBufferPtr<SPropProblemArray> problems;
    const HRESULT hr = object->SetProps(1, &value, problems.Receive());
    // A refused value comes back as a success with a problem entry: callers that care must see it.
    if (SUCCEEDED(hr) && problems && problems->cProblem > 0)
        return MAPI_W_ERRORS_RETURNED;
    return hr;
}

uint16_t IdFromNames(IMAPIProp* object, MAPINAMEID& name)
{
    if (object == nullptr)
        return 0;
    MAPINAMEID* names[1] = {&name};
    MAPIBufferPtr<SPropTagArray> tags;
    const HRESULT hr = object->GetIDsFromNames(1, names, MAPI_CREATE, tags.Receive());
    if (FAILED(hr) || !tags || tags->cValues < 1)
        return 0;
    const ULONG tag = tags->aulPropTag[0];
    if (PROP_TYPE(tag) == PT_ERROR)
        return 0;
    return static_cast<uint16_t>(PROP_ID(tag));
}

FILETIME FileTimeOf(int64_t unixSeconds)
{
    const Utilities::DVFileTime converted = Utilities::UnixToFileTime(unixSeconds);
    return FILETIME {converted.dwLowDateTime, converted.dwHighDateTime};
}

}  // namespace

uint16_t MAPIGetNamedPropId(IMAPIProp* object, uint32_t numericId, const GUID& propertySet)
{
    GUID set = propertySet;
    MAPINAMEID name {};
    name.lpguid = &set;
    name.ulKind = MNID_ID;
    name.Kind.lID = static_cast<LONG>(numericId);
    return IdFromNames(object, name);
}

uint16_t MAPIGetNamedPropIdByName(IMAPIProp* object, const std::u16string& text, const GUID& propertySet)
{
    if (text.size() > kMaxNamedPropNameLength || text.find(u'\0') != std::u16string::npos)
        return 0;
    GUID set = propertySet;
    std::u16string buffer = text;
    MAPINAMEID name {};
    name.lpguid = &set;
    name.ulKind = MNID_STRING;
    name.Kind.lpwstrName = buffer.data();
    return IdFromNames(object, name);
}

bool MAPIGetLongProp(IMAPIProp* object, uint32_t tag, int32_t& value)
{
    if (object == nullptr || PROP_TYPE(tag) == PT_ERROR)
        return false;
    ULONG tagArray[2] = {1, CHANGE_PROP_TYPE(tag, PT_LONG)};
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    const HRESULT hr = object->GetProps(reinterpret_cast<const SPropTagArray*>(tagArray), MAPI_UNICODE,
                                        &count, values.Receive());
    if (FAILED(hr) || !values || count < 1 || PROP_TYPE(values->ulPropTag) != PT_LONG)
        return false;
    value = values->Value.l;
    return true;
}

HRESULT MAPISetShortProp(IMAPIProp* object, uint32_t tag, int16_t value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.i = value;
    return SetOne(object, v);
}

HRESULT MAPISetLongProp(IMAPIProp* object, uint32_t tag, int32_t value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.l = value;
    return SetOne(object, v);
}

HRESULT MAPISetFloatProp(IMAPIProp* object, uint32_t tag, float value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.flt = value;
    return SetOne(object, v);
}

HRESULT MAPISetDoubleProp(IMAPIProp* object, uint32_t tag, double value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.dbl = value;
    return SetOne(object, v);
}

HRESULT MAPISetBoolProp(IMAPIProp* object, uint32_t tag, int value)
{
    SPropValue v {};
    v.ulPropTag = CHANGE_PROP_TYPE(tag, PT_BOOLEAN);
    v.Value.b = value != 0 ? 1 : 0;
    return SetOne(object, v);
}

HRESULT MAPISetInt64Prop(IMAPIProp* object, uint32_t tag, int64_t value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    if (PROP_TYPE(tag) == PT_SYSTIME) {
        const auto bits = static_cast<uint64_t>(value);
        v.Value.ft = FILETIME {static_cast<ULONG>(bits), static_cast<ULONG>(bits >> 32)};
    } else {
        v.Value.li = value;
    }
    return SetOne(object, v);
}

HRESULT MAPISetTimeProp(IMAPIProp* object, uint32_t tag, int64_t unixSeconds)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.ft = FileTimeOf(unixSeconds);
    return SetOne(object, v);
}

HRESULT MAPISetString8Prop(IMAPIProp* object, uint32_t tag, const char* value)
{
    if (value == nullptr || *value == '\0')
        return S_OK;
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.lpszA = const_cast<char*>(value);
    return SetOne(object, v);
}

HRESULT MAPISetUnicodeProp(IMAPIProp* object, uint32_t tag, const char16_t* value)
{
    if (value == nullptr || *value == u'\0')
        return S_OK;
    SPropValue v {};
    v.ulPropTag = CHANGE_PROP_TYPE(tag, PT_UNICODE);
    v.Value.lpszW = const_cast<char16_t*>(value);
    return SetOne(object, v);
}

HRESULT MAPISetUnicodeProp(IMAPIProp* object, uint32_t tag, const std::u16string& value)
{
    return MAPISetUnicodeProp(object, tag, value.c_str());
}

HRESULT MAPISetBinaryProp(IMAPIProp* object, uint32_t tag, uint32_t count, const void* bytes)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.bin.cb = bytes != nullptr ? count : 0;
    v.Value.bin.lpb = static_cast<BYTE*>(const_cast<void*>(bytes));
    return SetOne(object, v);
}

HRESULT MAPISetShortArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<int16_t>& values)
{
    std::vector<int16_t> copy = values;
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.MVi.cValues = static_cast<ULONG>(copy.size());
    v.Value.MVi.lpi = copy.data();
    return SetOne(object, v);
}

HRESULT MAPISetLongArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<int32_t>& values)
{
    SPropValue v {};
    v.ulPropTag = tag;
    std::vector<int32_t> longs;
    std::vector<float> floats;
    if (PROP_TYPE(tag) == PT_MV_R4) {
        for (int32_t value : values)
            floats.push_back(std::bit_cast<float>(value));
        v.Value.MVflt.cValues = static_cast<ULONG>(floats.size());
        v.Value.MVflt.lpflt = floats.data();
    } else {
        longs = values;
        v.Value.MVl.cValues = static_cast<ULONG>(longs.size());
        v.Value.MVl.lpl = longs.data();
    }
    return SetOne(object, v);
}

HRESULT MAPISetPointerArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<uint64_t>& values)
{
    SPropValue v {};
    v.ulPropTag = tag;
    std::vector<double> doubles;
    std::vector<FILETIME> times;
    std::vector<int64_t> integers;
    switch (PROP_TYPE(tag)) {
    case PT_MV_DOUBLE:
    case PT_MV_APPTIME:
        for (uint64_t value : values)
            doubles.push_back(std::bit_cast<double>(value));
        v.Value.MVdbl.cValues = static_cast<ULONG>(doubles.size());
        v.Value.MVdbl.lpdbl = doubles.data();
        break;
    case PT_MV_SYSTIME:
        for (uint64_t value : values)
            times.push_back(FILETIME {static_cast<ULONG>(value), static_cast<ULONG>(value >> 32)});
        v.Value.MVft.cValues = static_cast<ULONG>(times.size());
        v.Value.MVft.lpft = times.data();
        break;
    default:
        for (uint64_t value : values)
            integers.push_back(static_cast<int64_t>(value));
        v.Value.MVli.cValues = static_cast<ULONG>(integers.size());
        v.Value.MVli.lpli = integers.data();
        break;
    }
    return SetOne(object, v);
}

HRESULT MAPISetString8ArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::string>& values)
{
    if (values.empty())
        return S_OK;
    std::vector<char*> pointers;
    for (const std::string& value : values)
        pointers.push_back(const_cast<char*>(value.c_str()));
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.MVszA.cValues = static_cast<ULONG>(pointers.size());
    v.Value.MVszA.lppszA = pointers.data();
    return SetOne(object, v);
}

HRESULT MAPISetUnicodeArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::u16string>& values)
{
    if (values.empty())
        return S_OK;
    std::vector<char16_t*> pointers;
    for (const std::u16string& value : values)
        pointers.push_back(const_cast<char16_t*>(value.c_str()));
    SPropValue v {};
    v.ulPropTag = CHANGE_PROP_TYPE(tag, PT_MV_UNICODE);
    v.Value.MVszW.cValues = static_cast<ULONG>(pointers.size());
    v.Value.MVszW.lppszW = pointers.data();
    return SetOne(object, v);
}

HRESULT MAPISetBinaryArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::vector<uint8_t>>& values)
{
    if (values.empty())
        return S_OK;
    std::vector<SBinary> binaries;
    for (const std::vector<uint8_t>& value : values)
        binaries.push_back(SBinary {static_cast<ULONG>(value.size()), const_cast<BYTE*>(value.data())});
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.MVbin.cValues = static_cast<ULONG>(binaries.size());
    v.Value.MVbin.lpbin = binaries.data();
    return SetOne(object, v);
}

HRESULT MAPISetNamedBoolProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet, int value)
{
    const uint16_t id = MAPIGetNamedPropId(object, numericId, propertySet);
    if (id == 0)
        return MAPI_E_NOT_FOUND;
    return MAPISetBoolProp(object, PROP_TAG(PT_BOOLEAN, id), value);
}

HRESULT MAPISetNamedLongProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet, int32_t value)
{
    const uint16_t id = MAPIGetNamedPropId(object, numericId, propertySet);
    if (id == 0)
        return MAPI_E_NOT_FOUND;
    return MAPISetLongProp(object, PROP_TAG(PT_LONG, id), value);
}

HRESULT MAPISetNamedUnicodeProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet,
                                const std::u16string& value)
{
    const uint16_t id = MAPIGetNamedPropId(object, numericId, propertySet);
    if (id == 0)
        return MAPI_E_NOT_FOUND;
    return MAPISetUnicodeProp(object, PROP_TAG(PT_UNICODE, id), value);
}

HRESULT MAPISetNamedTimeProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet, int64_t unixSeconds)
{
    const uint16_t id = MAPIGetNamedPropId(object, numericId, propertySet);
    if (id == 0)
        return MAPI_E_NOT_FOUND;
    return MAPISetTimeProp(object, PROP_TAG(PT_SYSTIME, id), unixSeconds);
}

}  // namespace DraveneMIMEEngineCommon
