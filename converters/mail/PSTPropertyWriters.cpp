/*
 * Stores typed values in a PST message through write_prop, which is handed the address of a value
 * laid out as the tag's type demands. The plain writers check the tag's type before they pass that
 * address on. The named writers first have the file's map turn an id and property set into a tag,
 * then write under it. Their result tells whether the map took the name; a refused name is logged
 * and the message gets no value for it.
 */
#include "converters/mail/PSTPropertyWriters.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Type codes as they stand in the low half of a tag. A multi-valued type is the single one with
// 0x1000 set: 0x101F is a list of 0x001F texts.
constexpr uint16_t kTypeBoolean = 0x000B;
constexpr uint16_t kTypeLong = 0x0003;
constexpr uint16_t kTypeSystime = 0x0040;
constexpr uint16_t kTypeBinary = 0x0102;
constexpr uint16_t kTypeUnicode = 0x001F;
constexpr uint16_t kTypeString8 = 0x001E;
constexpr uint16_t kTypeShort = 0x0002;
constexpr uint16_t kTypeInt64 = 0x0014;
constexpr uint16_t kTypeMultiUnicode = 0x101F;

// write_prop reads the value by the tag's type: a tag of another type would make it read past
// the caller's value, so such a call is refused before anything is written.
void RequireType(uint32_t tag, std::initializer_list<uint16_t> types)
{
    // Just the low 16 bits count: 0x0037001F passes where 0x001F is listed, whatever its id.
    for (const uint16_t type : types)
        if (uint16_t(tag) == type)
            return;
    char text[80];
    std::snprintf(text, sizeof text, "property %08X has a type this writer does not write", unsigned(tag));
    throw std::invalid_argument(text);
}

// The tag of the named property in this file, or none when its map will not take it.
std::optional<uint32_t> NamedTag(pstsdk::pst& file, uint16_t id, const pstsdk::guid& set, uint16_t type)
{
    try {
        // A name the map does not hold yet is added, so this call can change the file even before
        // a value is written. Exceptions other than a refusal pass through to the caller.
        return uint32_t(file.lookup_or_add_id_named_prop(id, set)) << 16 | type;
    } catch (const pstsdk::named_prop_refused& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Named property %04x not written: %s\n", unsigned(id), e.what());
        return std::nullopt;
    }
}

}  // namespace

void WritePSTBoolProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, bool value)
{
    RequireType(tag, {kTypeBoolean});
    const uint8_t byte = value ? 1 : 0;
    message->write_prop(tag, &byte);
}

void WritePSTShortProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int16_t value)
{
    RequireType(tag, {kTypeShort});
    // Same 16 bits, unsigned: -1 is stored as 0xFFFF.
    const uint16_t bits = uint16_t(value);
    message->write_prop(tag, &bits);
}

void WritePSTLongProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int32_t value)
{
    RequireType(tag, {kTypeLong});
    message->write_prop(tag, &value);
}

void WritePSTInt64Prop(std::shared_ptr<pstsdk::message> message, uint32_t tag, int64_t value)
{
    // Both types are 8 bytes wide. The value is stored as given, so a time must arrive as FILETIME
    // ticks, not as Unix seconds.
    RequireType(tag, {kTypeInt64, kTypeSystime});
    message->write_prop(tag, &value);
}

void WritePSTStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, DVWString value)
{
    RequireType(tag, {kTypeUnicode, kTypeString8});
    // An empty text makes no write at all, so no empty property is created.
    if (value.empty())
        return;
    if (uint16_t(tag) == kTypeString8) {
        // An 8-bit property holds the text in the file's code page.
        auto encoding = message->get_property_bag().get_text_encoding();
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        const auto bytes = DraveneStringUtilities::WideToBytes(value, encoding);
        const std::string text(bytes.begin(), bytes.end());
        // Variable-size values go in as the address of a pointer to the value; `text` and `p` must
        // both live until write_prop returns.
        const std::string* p = &text;
        message->write_prop(tag, &p);
        return;
    }
    const DVWString* p = &value;
    message->write_prop(tag, &p);
}

void WritePSTMultiStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, const std::vector<DVWString>& values)
{
    RequireType(tag, {kTypeMultiUnicode});
    if (values.empty())
        return;
    const std::vector<DVWString>* p = &values;
    message->write_prop(tag, &p);
}

bool WritePSTNamedBoolProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, bool value)
{
    const auto tag = NamedTag(file, id, set, kTypeBoolean);
    // The tag was built with the boolean type, so the type check in the plain writer passes.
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
        // There is no plain binary writer to go through; kTypeBinary above fixes the type. Unlike
        // an empty text, an empty vector is still written.
        const std::vector<uint8_t>* p = &value;
        message->write_prop(*tag, &p);
    }
    return tag.has_value();
}

bool WritePSTNamedStringProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                             const pstsdk::guid& set, DVWString value)
{
    // Returns before the lookup, so an empty text adds no name to the map; true here means nothing
    // was refused, not that a value was stored.
    if (value.empty())
        return true;
    const auto tag = NamedTag(file, id, set, kTypeUnicode);
    if (tag)
        WritePSTStringProp(std::move(message), *tag, std::move(value));
    return tag.has_value();
}

}  // namespace DraveneMIMEEngineCommon
