#include "sources/olm/XMLPropertyContainer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/PatternDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Reads `count` decimal digits at `text`; false when any is not a digit.
bool ReadOLMDigits(const char*& text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + (*text - '0');
    }
    return true;
}

}  // namespace

bool ParseOLMDateTime(const char* text, int64_t& unixSeconds)
{
    if (text == nullptr)
        return false;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadOLMDigits(text, 4, year) || *text++ != '-' || !ReadOLMDigits(text, 2, month) || *text++ != '-' ||
        !ReadOLMDigits(text, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > Utilities::CivilDaysInMonth(year, month))
        return false;
    if (*text == 'T' || *text == ' ') {
        ++text;
        if (!ReadOLMDigits(text, 2, hour) || *text++ != ':' || !ReadOLMDigits(text, 2, minute))
            return false;
        if (*text == ':') {
            ++text;
            if (!ReadOLMDigits(text, 2, second))
                return false;
            if (*text == '.' || *text == ',') {
                ++text;
                if (*text < '0' || *text > '9')
                    return false;
                while (*text >= '0' && *text <= '9')
                    ++text;
            }
        }
        // A leap second counts as the last second of its minute.
        if (hour > 23 || minute > 59 || second > 60)
            return false;
        second = std::min(second, 59);
    }
    int offsetSeconds = 0;
    if (*text == 'Z' || *text == 'z') {
        ++text;
    } else if (*text == '+' || *text == '-') {
        const int sign = *text++ == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!ReadOLMDigits(text, 2, offsetHours))
            return false;
        if (*text == ':')
            ++text;
        if (*text >= '0' && *text <= '9' && !ReadOLMDigits(text, 2, offsetMinutes))
            return false;
        if (offsetHours > 23 || offsetMinutes > 59)
            return false;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    if (*text != '\0')
        return false;
    unixSeconds = Utilities::CivilDaysFromDate(year, month, day) * 86400 + int64_t(hour) * 3600 +
                  int64_t(minute) * 60 + second - offsetSeconds;
    return true;
}

namespace {

constexpr uint32_t kTypeBoolean = 0x000B;
constexpr uint32_t kTypeLong = 0x0003;
constexpr uint32_t kTypeUnicode = 0x001F;
constexpr uint32_t kTypeSystime = 0x0040;

uint32_t NamedTag(uint16_t id, uint32_t type)
{
    return (static_cast<uint32_t>(id) << 16) | type;
}

uint64_t OLMFileTimeOf(int64_t seconds)
{
    const Utilities::DVFileTime time = Utilities::UnixToFileTime(seconds);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

const char* IXMLPropertyContainer::GetTagName(uint32_t)
{
    throw std::runtime_error("GetTagName must be implemented in Derived class.");
}

pugi::xml_node IXMLPropertyContainer::Element(uint32_t tag)
{
    const char* name = GetTagName(tag);
    if (!name || !node)
        return pugi::xml_node();
    return node.child(name);
}

bool IXMLPropertyContainer::GetShort(uint32_t tag, int16_t& value)
{
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    value = static_cast<int16_t>(std::atoi(element.child_value()));
    return true;
}

bool IXMLPropertyContainer::GetLong(uint32_t tag, int32_t& value)
{
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    value = static_cast<int32_t>(std::atoi(element.child_value()));
    return true;
}

bool IXMLPropertyContainer::GetString(uint32_t tag, std::string& text)
{
    text.clear();
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    text = element.child_value();
    return true;
}

bool IXMLPropertyContainer::GetWString(uint32_t tag, std::u16string& text)
{
    text.clear();
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    text = DraveneStringUtilities::UTF8ToWide(element.child_value());
    return true;
}

bool IXMLPropertyContainer::GetBool(uint32_t tag, bool& value)
{
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    value = std::atoi(element.child_value()) != 0;
    return true;
}

bool IXMLPropertyContainer::GetTime(uint32_t tag, int64_t& value)
{
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    int64_t parsed = 0;
    if (!ParseOLMDateTime(element.child_value(), parsed))
        return false;
    value = parsed;
    return true;
}

bool IXMLPropertyContainer::CopyNamedBoolToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    bool value = false;
    if (!GetBool(lid, value))
        return false;
    target.WriteBool(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeBoolean), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedLongToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    int32_t value = 0;
    if (!GetLong(lid, value))
        return false;
    target.WriteLong(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeLong), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedStringToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    std::u16string value;
    if (!GetWString(lid, value) || value.empty())
        return false;
    target.WriteString(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeUnicode), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedTimeToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    int64_t value = 0;
    if (!GetTime(lid, value))
        return false;
    target.WriteInt64(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeSystime), value);
    return true;
}

bool IXMLPropertyContainer::CopyBoolToPST(IOLMPSTTarget& target, uint32_t tag, bool defaultValue)
{
    bool value = defaultValue;
    if (!GetBool(tag, value))
        value = defaultValue;
    target.WriteBool(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyLongToPST(IOLMPSTTarget& target, uint32_t tag)
{
    int32_t value = 0;
    if (!GetLong(tag, value))
        return false;
    target.WriteLong(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyLongToPSTOrDefault(IOLMPSTTarget& target, uint32_t tag, int32_t defaultValue)
{
    int32_t value = defaultValue;
    if (!GetLong(tag, value))
        value = defaultValue;
    target.WriteLong(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyStringToPST(IOLMPSTTarget& target, uint32_t tag)
{
    std::u16string value;
    if (!GetWString(tag, value) || value.empty())
        return false;
    target.WriteString(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyTimeToPST(IOLMPSTTarget& target, uint32_t tag)
{
    int64_t value = 0;
    if (!GetTime(tag, value))
        return false;
    target.WriteInt64(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedBoolToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    bool value = false;
    if (!GetBool(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeBoolean);
    prop.boolValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyNamedLongToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    int32_t value = 0;
    if (!GetLong(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeLong);
    prop.longValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyNamedStringToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    std::u16string value;
    if (!GetWString(lid, value) || value.empty())
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeUnicode);
    prop.stringValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyNamedTimeToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    int64_t value = 0;
    if (!GetTime(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeSystime);
    prop.fileTime = OLMFileTimeOf(value);
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyBoolToMAPI(IOLMMAPITarget& target, uint32_t tag, bool defaultValue)
{
    bool value = defaultValue;
    if (!GetBool(tag, value))
        value = defaultValue;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.boolValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyLongToMAPI(IOLMMAPITarget& target, uint32_t tag, int32_t defaultValue)
{
    int32_t value = defaultValue;
    if (!GetLong(tag, value))
        value = defaultValue;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.longValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyShortToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    int16_t value = 0;
    if (!GetShort(tag, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.shortValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyStringToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    std::u16string value;
    if (!GetWString(tag, value) || value.empty())
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.stringValue = value;
    target.SetProp(prop);
    return true;
}

bool IXMLPropertyContainer::CopyTimeToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    int64_t value = 0;
    if (!GetTime(tag, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.fileTime = OLMFileTimeOf(value);
    target.SetProp(prop);
    return true;
}

std::vector<std::string> ReadOLMCategoryList(pugi::xml_node item, const char* listName)
{
    std::vector<std::string> names;
    const pugi::xml_node list = item ? item.child(listName) : pugi::xml_node();
    for (pugi::xml_node category = list.child("category"); category; category = category.next_sibling("category")) {
        std::string name = category.attribute("OPFCategoryCopyName").value();
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

pugi::xml_parse_result LoadOLMDocument(pugi::xml_document& document, const void* text, size_t size)
{
    return document.load_buffer(text, size, pugi::parse_full, pugi::encoding_utf8);
}

}  // namespace DraveneMIMEEngineCommon
