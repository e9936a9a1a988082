#include "converters/olm/OLMMAPITarget.h"

#include <cstdio>
#include <string>

#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIPropHelpers.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

GUID OLMPropertySetGuid(const OLMPropertySet& bytes)
{
    GUID guid {};
    guid.Data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    guid.Data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.Data3 = uint16_t(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

OLMMAPITarget::OLMMAPITarget(IMAPIProp* object, LoggerPtr logger) : object_(object), logger_(std::move(logger)) {}

uint16_t OLMMAPITarget::GetNamedPropId(uint16_t lid, const OLMPropertySet& propertySet)
{
    return object_ ? MAPIGetNamedPropId(object_, lid, OLMPropertySetGuid(propertySet)) : 0;
}

int32_t OLMMAPITarget::SetProp(const OLMMAPIValue& value)
{
    HRESULT result = MAPI_E_NOT_FOUND;
    if (object_ == nullptr) {
        result = MAPI_E_CALL_FAILED;
    } else if (PROP_ID(value.tag) == 0) {
        // The copy helpers pass the id GetNamedPropId gave: 0 is a name MAPI could not map, and
        // the value would be lost without a trace.
        NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        return MAPI_E_NOT_FOUND;
    } else {
        switch (PROP_TYPE(value.tag)) {
        case PT_BOOLEAN:
            result = MAPISetBoolProp(object_, value.tag, value.boolValue ? 1 : 0);
            break;
        case PT_LONG:
            result = MAPISetLongProp(object_, value.tag, value.longValue);
            break;
        case PT_I2:
            result = MAPISetShortProp(object_, value.tag, value.shortValue);
            break;
        case PT_UNICODE:
        case PT_STRING8:
            result = MAPISetUnicodeProp(object_, value.tag, value.stringValue);
            break;
        case PT_SYSTIME:
            result = MAPISetInt64Prop(object_, value.tag, static_cast<int64_t>(value.fileTime));
            break;
        default:
            result = MAPI_E_TYPE_NO_SUPPORT;
            break;
        }
    }
    Check(result, value.tag, "SetProps");
    return result;
}

bool OLMMAPITarget::Check(HRESULT result, uint32_t tag, const char* call)
{
    if (result == MAPI_W_ERRORS_RETURNED) {
        ++refused_;
        Log("[Warning] The item's property " + Hex(tag) + " was refused by the message store.");
        return true;
    }
    NoteResult(result, call);
    return !FAILED(result);
}

void OLMMAPITarget::NoteResult(HRESULT result, const char* call)
{
    if (!FAILED(result))
        return;
    Log(std::string("[Error] ") + call + " failed with " + Hex(static_cast<uint32_t>(result)) + ".");
    if (!FAILED(failure_))
        failure_ = result;
}

void OLMMAPITarget::Log(const std::string& line) const
{
    if (logger_)
        logger_->Log(DraveneStringUtilities::UTF8ToUTF16(line), true, true);
}

}  // namespace DraveneMIMEEngineCommon
