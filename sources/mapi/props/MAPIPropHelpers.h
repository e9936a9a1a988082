// Reading and writing single MAPI properties: the one place where the program's values are packed
// into MAPI property values and where named properties are resolved. The functions take a raw
// interface the caller owns; they neither add nor release references, and none saves the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// PR_MESSAGE_FLAGS and its read bit.
inline constexpr uint32_t kPRMessageFlags = PR_MESSAGE_FLAGS;
inline constexpr int32_t kMsgFlagRead = MSGFLAG_READ;

// The longest string name a named property may have; a longer one is refused, never cut.
inline constexpr size_t kMaxNamedPropNameLength = 1023;

// The property id (high 16 bits of the tag) of a named property, created in the object's name map
// when missing. 0 when MAPI cannot map the name or hands back no tag.
uint16_t MAPIGetNamedPropId(IMAPIProp* object, uint32_t numericId, const GUID& propertySet);
// The same for a string name; 0 without a MAPI call for a name longer than
// kMaxNamedPropNameLength or holding a NUL.
uint16_t MAPIGetNamedPropIdByName(IMAPIProp* object, const std::u16string& name, const GUID& propertySet);

// Reads one property as PT_LONG (the tag's type is forced). False, with `value` unchanged, for a
// PT_ERROR tag (no MAPI call), a failed read or a property that comes back as an error.
bool MAPIGetLongProp(IMAPIProp* object, uint32_t tag, int32_t& value);

// The setters make one SetProps call with one value and give its result; a value that the call
// reports in its problem array turns a success into MAPI_W_ERRORS_RETURNED. Where a setter "sets
// nothing" it makes no call and gives S_OK.
HRESULT MAPISetShortProp(IMAPIProp* object, uint32_t tag, int16_t value);
HRESULT MAPISetLongProp(IMAPIProp* object, uint32_t tag, int32_t value);
HRESULT MAPISetFloatProp(IMAPIProp* object, uint32_t tag, float value);
HRESULT MAPISetDoubleProp(IMAPIProp* object, uint32_t tag, double value);
// The type is forced to PT_BOOLEAN; any non-zero value is sent as 1.
HRESULT MAPISetBoolProp(IMAPIProp* object, uint32_t tag, int value);
// PT_I8, or PT_SYSTIME with a FILETIME count.
HRESULT MAPISetInt64Prop(IMAPIProp* object, uint32_t tag, int64_t value);
// Unix seconds (64-bit) sent as a FILETIME.
HRESULT MAPISetTimeProp(IMAPIProp* object, uint32_t tag, int64_t unixSeconds);
// A null or empty string sets nothing.
HRESULT MAPISetString8Prop(IMAPIProp* object, uint32_t tag, const char* value);
// The type is forced to PT_UNICODE; a null or empty string sets nothing.
HRESULT MAPISetUnicodeProp(IMAPIProp* object, uint32_t tag, const char16_t* value);
HRESULT MAPISetUnicodeProp(IMAPIProp* object, uint32_t tag, const std::u16string& value);
// Sent also with a count of 0.
HRESULT MAPISetBinaryProp(IMAPIProp* object, uint32_t tag, uint32_t count, const void* bytes);
// The multi-valued setters keep the tag's type; an empty vector is sent with a count of 0.
HRESULT MAPISetShortArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<int16_t>& values);
// PT_MV_LONG, or PT_MV_FLOAT with the floats' bit patterns.
HRESULT MAPISetLongArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<int32_t>& values);
// PT_MV_DOUBLE, PT_MV_I8 or PT_MV_SYSTIME: eight bytes per element, as stored.
HRESULT MAPISetPointerArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<uint64_t>& values);
// These three set nothing for an empty vector; the Unicode one forces PT_MV_UNICODE.
HRESULT MAPISetString8ArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::string>& values);
HRESULT MAPISetUnicodeArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::u16string>& values);
HRESULT MAPISetBinaryArrayProp(IMAPIProp* object, uint32_t tag, const std::vector<std::vector<uint8_t>>& values);

// Named setters: resolve (and create) the numeric name first, then set as above. A name that does
// not resolve sets nothing and gives MAPI_E_NOT_FOUND.
HRESULT MAPISetNamedBoolProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet, int value);
HRESULT MAPISetNamedLongProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet, int32_t value);
HRESULT MAPISetNamedUnicodeProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet,
                                const std::u16string& value);
HRESULT MAPISetNamedTimeProp(IMAPIProp* object, uint32_t numericId, const GUID& propertySet,
                             int64_t unixSeconds);

}  // namespace DraveneMIMEEngineCommon
