#include "converters/olm/OLMPSTTarget.h"

#include <stdexcept>

#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/NameIdMap.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kTypeMask = 0xFFFF;

uint32_t WithType(uint32_t tag, uint32_t type)
{
    return (tag & ~kTypeMask) | type;
}

}  // namespace

OLMPSTTarget::OLMPSTTarget(pstsdk::message& message, PSTContextPtr file) : message_(message), file_(std::move(file))
{
    if (!file_)
        throw std::invalid_argument("OLMPSTTarget needs the PST file of its message");
}

uint16_t OLMPSTTarget::LookupOrAddNamedProperty(uint16_t lid, const OLMPropertySet& propertySet)
{
    // The set travels as a GUID's stored bytes: Data1..Data3 little-endian, then Data4.
    const pstsdk::guid set = pstsdk::guid::from_bytes(propertySet.data());
    return file_->get_name_id_map()->lookup_or_add_id_named_prop(set, lid, true);
}

void OLMPSTTarget::WriteBool(uint32_t tag, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    message_.write_prop(WithType(tag, 0x000B), &byte);
}

void OLMPSTTarget::WriteLong(uint32_t tag, int32_t value)
{
    message_.write_prop(WithType(tag, 0x0003), &value);
}

void OLMPSTTarget::WriteString(uint32_t tag, const std::u16string& value)
{
    const DVWString text(value);
    const DVWString* pointer = &text;
    message_.write_prop(WithType(tag, 0x001F), &pointer);
}

void OLMPSTTarget::WriteInt64(uint32_t tag, int64_t value)
{
    const uint32_t type = tag & kTypeMask;
    message_.write_prop(type == 0x0014 ? tag : WithType(tag, 0x0040), &value);
}

OLMPropertySet OLMPropertySetOf(const pstsdk::guid& set)
{
    OLMPropertySet bytes {};
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(set.data1 >> (8 * i));
    bytes[4] = uint8_t(set.data2);
    bytes[5] = uint8_t(set.data2 >> 8);
    bytes[6] = uint8_t(set.data3);
    bytes[7] = uint8_t(set.data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = set.data4[i];
    return bytes;
}

}  // namespace DraveneMIMEEngineCommon
