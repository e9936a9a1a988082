#include "converters/mail/PSTPropertyWriters.h"

#include <optional>

#include "core/log/GlobalLog.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint16_t kTypeBoolean = 0x000B;
constexpr uint16_t kTypeLong = 0x0003;
constexpr uint16_t kTypeSystime = 0x0040;
constexpr uint16_t kTypeBinary = 0x0102;
constexpr uint16_t kTypeUnicode = 0x001F;

// The tag of the named property in this file, or none when its map will not take it.
std::optional<uint32_t> NamedTag(pstsdk::pst& file, uint16_t id, const pstsdk::guid& set, uint16_t type)
{
    try {
        return uint32_t(file.lookup_or_add_id_named_prop(id, set)) << 16 | type;
    } catch (const pstsdk::named_prop_refused& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Named property %04x not written: %s\n", unsigned(id), e.what());
        return std::nullopt;
    }
}

}  // namespace

void WritePSTBoolProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    message->write_prop(tag, &byte);
}

void WritePSTShortProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int16_t value)
{
    const uint16_t bits = uint16_t(value);
    message->write_prop(tag, &bits);
}

void WritePSTLongProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int32_t value)
{
    message->write_prop(tag, &value);
}

void WritePSTInt64Prop(std::shared_ptr<pstsdk::message> message, uint32_t tag, int64_t value)
{
    message->write_prop(tag, &value);
}

void WritePSTStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, DVWString value)
{
    if (value.empty())
        return;
    const DVWString* p = &value;
    message->write_prop(tag, &p);
}

void WritePSTMultiStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, const std::vector<DVWString>& values)
{
    if (values.empty())
        return;
    const std::vector<DVWString>* p = &values;
    message->write_prop(tag, &p);
}

bool WritePSTNamedBoolProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, bool value)
{
    const auto tag = NamedTag(file, id, set, kTypeBoolean);
    if (tag)
        WritePSTBoolProp(std::move(message), *tag, value);
    return tag.has_value();
}

bool WritePSTNamedLongProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, int32_t value)
{
    const auto tag = NamedTag(file, id, set, kTypeLong);
    if (tag)
        WritePSTLongProp(std::move(message), *tag, value);
    return tag.has_value();
}

bool WritePSTNamedTimeProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, int64_t value)
{
    const auto tag = NamedTag(file, id, set, kTypeSystime);
    if (tag)
        WritePSTInt64Prop(std::move(message), *tag, value);
    return tag.has_value();
}

bool WritePSTNamedBinaryProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                             const pstsdk::guid& set, std::vector<uint8_t> value)
{
    const auto tag = NamedTag(file, id, set, kTypeBinary);
    if (tag) {
        const std::vector<uint8_t>* p = &value;
        message->write_prop(*tag, &p);
    }
    return tag.has_value();
}

bool WritePSTNamedStringProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                             const pstsdk::guid& set, DVWString value)
{
    if (value.empty())
        return true;
    const auto tag = NamedTag(file, id, set, kTypeUnicode);
    if (tag)
        WritePSTStringProp(std::move(message), *tag, std::move(value));
    return tag.has_value();
}

}  // namespace DraveneMIMEEngineCommon
