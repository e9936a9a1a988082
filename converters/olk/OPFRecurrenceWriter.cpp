#include "converters/olk/OPFRecurrenceWriter.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include <unicode/timezone.h>

#include "core/log/GlobalLog.h"
#include "core/text/SmallStrings.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/ZoneArithmetic.h"
#include "sources/olk/OLKCalendar.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace opfwriter {

constexpr uint32_t kEndNever = 0x2023;
constexpr uint32_t kEndAfterCount = 0x2022;
constexpr const char* kNoDate = "2001-01-01T00:00:00";

constexpr std::string_view kPreserve = " xml:space=\"preserve\">";

// `indent` tabs, the ASCII pieces and a line feed, written straight into the text (UTF-16 or
// UTF-8): a series writes dozens of lines, and a string made for each piece and line was most of
// its writing.
template <class Text>
void AppendPieces(Text& out, int indent, std::initializer_list<std::string_view> pieces)
{
    using Unit = typename Text::value_type;
    const size_t tabs = static_cast<size_t>(indent > 0 ? indent : 0);
    size_t length = 0;
    for (const std::string_view piece : pieces)
        length += piece.size();
    const size_t at = out.size();
    out.resize(at + tabs + length + 1, Unit('\t'));
    Unit* to = out.data() + at + tabs;
    for (const std::string_view piece : pieces) {
        if constexpr (sizeof(Unit) == 1) {
            if (!piece.empty())
                std::memcpy(to, piece.data(), piece.size());
        } else {
            for (size_t i = 0; i < piece.size(); ++i)
                to[i] = static_cast<Unit>(static_cast<unsigned char>(piece[i]));
        }
        to += piece.size();
    }
    *to = Unit('\n');
}

// A line of one element and its value; the value may be a temporary of the same statement.
struct ElementLine {
    std::string_view name;
    std::string_view value;
};

ElementLine Element(const char* name, std::string_view value)
{
    return {name, value};
}

struct TagLine {
    std::string_view open;
    std::string_view name;
    std::string_view close;
};

TagLine Open(const char* name)
{
    return {"<", name, kPreserve};
}

TagLine Close(const char* name)
{
    return {"</", name, ">"};
}

template <class Text>
void AppendLine(Text& out, const ElementLine& line, int indent)
{
    AppendPieces(out, indent, {"<", line.name, kPreserve, line.value, "</", line.name, ">"});
}

template <class Text>
void AppendLine(Text& out, const TagLine& line, int indent)
{
    AppendPieces(out, indent, {line.open, line.name, line.close});
}

// The decimal text of a value, held for the statement that writes it.
struct Decimal {
    explicit Decimal(uint32_t value) : size(static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text)) {}
    operator std::string_view() const { return {text, size}; }
    char text[10];
    size_t size;
};

// Looks the tag up and reads its integer from the start, as a stream of the value would give it:
// nothing when the tag is absent, false when no byte was read. A series reads a dozen of them, and
// a stream made for each was a good part of its writing: a value of 8 bytes or less is read from
// the table's entry.
template <class T>
std::optional<bool> ReadInteger(const olkintp::OLKPropertyData& properties, uint32_t tag, T& out)
{
    const olkintp::OLKPropertyEntry* entry = properties.FindEntry(tag);
    if (entry == nullptr)
        return std::nullopt;
    if (entry->length <= 8) {
        if (entry->length == 0)
            return false;
        olkintp::OLKIntegerFromBytes(entry->inlineBytes, entry->length, properties.GetData()->swapBytes, out);
        return true;
    }
    const olkintp::OLKWrappedDataPtr value = properties.FindProperty(tag);
    value->Seek(0, DVSeekBegin);
    if constexpr (sizeof(T) == 2)
        return olkintp::OLKStreamReadUInt16(*value, out);
    else
        return olkintp::OLKStreamReadUInt32(*value, out);
}

// Looks the tag up and reads it from the start; nothing when the tag is absent, 0 when unread.
std::optional<uint32_t> Direct(const olkintp::OLKPropertyData& properties, uint32_t tag)
{
    uint32_t out = 0;
    const std::optional<bool> read = ReadInteger(properties, tag, out);
    if (!read)
        return std::nullopt;
    return *read ? out : 0;
}

struct DateTextBuffer {
    operator std::string_view() const { return {text, sizeof text}; }
    char text[19];
};

// Wall-clock minutes since 1601 in the zone as the UTC instant they stand for.
DateTextBuffer DateText(uint32_t minutes, const icu::TimeZone* zone)
{
    const int64_t local = Utilities::MinutesSince1601ToUnix(minutes);
    const int64_t instant = zone != nullptr ? Utilities::LocalToUTC(local, zone, true) : local;
    const int64_t days = (instant >= 0 ? instant : instant - 86399) / 86400;
    const int64_t second = instant - days * 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    // 32-bit minutes from 1601 stay within the years 1600 to 9767: four digits.
    using DraveneStringUtilities::WriteZeroPaddedDigits;
    DateTextBuffer out{{0, 0, 0, 0, '-', 0, 0, '-', 0, 0, 'T', 0, 0, ':', 0, 0, ':', 0, 0}};
    char* text = out.text;
    WriteZeroPaddedDigits(text, static_cast<uint32_t>(date.year), 4);
    WriteZeroPaddedDigits(text + 5, static_cast<uint32_t>(date.month), 2);
    WriteZeroPaddedDigits(text + 8, static_cast<uint32_t>(date.day), 2);
    WriteZeroPaddedDigits(text + 11, static_cast<uint32_t>(second / 3600), 2);
    WriteZeroPaddedDigits(text + 14, static_cast<uint32_t>(second / 60 % 60), 2);
    WriteZeroPaddedDigits(text + 17, static_cast<uint32_t>(second % 60), 2);
    return out;
}

template <class Text>
void WriteDaysOfWeek(Text& out, uint32_t mask, int indent)
{
    const auto flag = [](bool set) { return set ? "1" : "0"; };
    AppendLine(out, Open("OPFRecurrencePatternDaysOfWeek"), indent);
    AppendLine(out, Element("allDays", flag(mask == 0x7F)), indent + 1);
    AppendLine(out, Element("friday", flag(mask & 0x20)), indent + 1);
    AppendLine(out, Element("monday", flag(mask & 0x02)), indent + 1);
    AppendLine(out, Element("saturday", flag(mask & 0x40)), indent + 1);
    AppendLine(out, Element("sunday", flag(mask & 0x01)), indent + 1);
    AppendLine(out, Element("thursday", flag(mask & 0x10)), indent + 1);
    AppendLine(out, Element("tuesday", flag(mask & 0x04)), indent + 1);
    AppendLine(out, Element("wednesday", flag(mask & 0x08)), indent + 1);
    AppendLine(out, Element("weekdays", flag((mask & 0x3E) == 0x3E)), indent + 1);
    AppendLine(out, Element("weekenddays", flag((mask & 0x41) == 0x41)), indent + 1);
    AppendLine(out, Close("OPFRecurrencePatternDaysOfWeek"), indent);
}

}  // namespace opfwriter
}  // namespace

namespace {
namespace opfwriter {

template <class T>
T SafeGet(const olkintp::OLKPropertyData* properties, uint32_t tag, T fallback)
{
    T out = 0;
    const std::optional<bool> read = properties ? ReadInteger(*properties, tag, out) : std::nullopt;
    if (!read) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: SAFE_PROP_GET failed, returning default value for key 0x%04x\n", tag);
        return fallback;
    }
    return *read ? out : 0;
}

}  // namespace opfwriter
}  // namespace

uint16_t SafePropGetUInt16(const olkintp::OLKPropertyData* properties, uint32_t tag, uint16_t fallback)
{
    return opfwriter::SafeGet(properties, tag, fallback);
}

uint32_t SafePropGetUInt32(const olkintp::OLKPropertyData* properties, uint32_t tag, uint32_t fallback)
{
    return opfwriter::SafeGet(properties, tag, fallback);
}

void AppendXMLLine(std::u16string& out, const std::string& line, int indent)
{
    opfwriter::AppendPieces(out, indent, {line});
}

void WriteOPFDaysOfWeek(std::u16string& out, uint32_t mask, int indent)
{
    opfwriter::WriteDaysOfWeek(out, mask, indent);
}

namespace {
namespace opfwriter {

template <int V, class Text>
Text WriteEventRecurrence(const olkintp::OLKPropertyData& properties, const icu::TimeZone* zone, int indent)
{
    constexpr auto tag16 = [](uint32_t number) { return OLKRecurrenceTag<V>(2, number); };
    constexpr auto tag32 = [](uint32_t number) { return OLKRecurrenceTag<V>(3, number); };
    const auto number = [](uint32_t value) { return Decimal(value); };
    const int a = indent;
    Text out;
    out.reserve(2048);

    const std::optional<uint32_t> endType = Direct(properties, tag32(3));
    const bool hasEnd = endType && *endType != kEndNever;
    AppendLine(out, Open("OPFCalendarEventCopyRecurrence"), a);
    const std::optional<uint32_t> endDate = hasEnd ? Direct(properties, tag32(16)) : std::nullopt;
    AppendLine(out, Element("OPFRecurrenceCopyEndDate", endDate ? std::string_view(DateText(*endDate, zone)) : kNoDate), a + 1);
    const std::optional<uint32_t> startDate = Direct(properties, tag32(15));
    AppendLine(out, Element("OPFRecurrenceCopyStartDate", startDate ? std::string_view(DateText(*startDate, zone)) : kNoDate), a + 1);
    AppendLine(out, Element("OPFRecurrenceGetOccurenceCount", number(SafePropGetUInt32(&properties, tag32(4), 0))),
                  a + 1);
    AppendLine(out, Element("OPFRecurrenceHasEndDate", hasEnd ? "1" : "0"), a + 1);
    AppendLine(out, Element("OPFRecurrenceIsNoEnd", hasEnd ? "0" : "1"), a + 1);
    // Only a series that ends after a count is numbered: an end by date keeps its date.
    AppendLine(out, Element("OPFRecurrenceIsNumbered", hasEnd && *endType == kEndAfterCount ? "1" : "0"), a + 1);
    AppendLine(out, Open("OPFRecurrencePattern"), a + 1);

    const int b = a + 2;
    const uint16_t frequency = SafePropGetUInt16(&properties, tag16(1), 0);
    const auto type = [&](const char* name) { AppendLine(out, Element("OPFRecurrencePatternType", name), b); };
    switch (frequency) {
    case 0x200A:
        AppendLine(out, Element("OPFRecurrencePatternInterval", number(SafePropGetUInt32(&properties, tag32(2), 0) / 1440)),
                      b);
        type("OPFRecurrencePatternDaily");
        break;
    case 0x200B:
        WriteDaysOfWeek(out, SafePropGetUInt32(&properties, tag32(7), 0), b);
        AppendLine(out, Element("OPFRecurrencePatternInterval", number(SafePropGetUInt32(&properties, tag32(2), 0))), b);
        type("OPFRecurrencePatternWeekly");
        break;
    case 0x200C:
    case 0x200D: {
        const bool yearly = frequency == 0x200D;
        const uint32_t subtype = SafePropGetUInt32(&properties, tag32(1), 0);
        if (subtype == 3)
            WriteDaysOfWeek(out, SafePropGetUInt32(&properties, tag32(9), 0), b);
        else if (subtype == 2)
            AppendLine(out, Element("OPFRecurrencePatternDayOfMonth", number(SafePropGetUInt32(&properties, tag32(8), 0))),
                          b);
        const uint32_t period = SafePropGetUInt32(&properties, tag32(2), 0);
        AppendLine(out, Element("OPFRecurrencePatternInterval", number(yearly ? period / 12 : period)), b);
        if (yearly)
            AppendLine(out,
                       Element("OPFRecurrencePatternMonth",
                               number(SafePropGetUInt32(&properties, tag32(6), 0) / 41760 + 1)),
                       b);
        if (subtype == 2) {
            type(yearly ? "OPFRecurrencePatternAbsoluteYearly" : "OPFRecurrencePatternAbsoluteMonthly");
        } else if (subtype == 3) {
            type(yearly ? "OPFRecurrencePatternRelativeYearly" : "OPFRecurrencePatternRelativeMonthly");
            AppendLine(out, Element("OPFRecurrencePatternWeek", number(SafePropGetUInt32(&properties, tag32(10), 0))), b);
        } else {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Unknown monthlySubType encountered - possibly unhandled case\n");
        }
        break;
    }
    default:
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unknown main event type encountered [%x]- possibly unhandled case\n",
               static_cast<unsigned>(frequency));
        return {};
    }
    AppendLine(out, Close("OPFRecurrencePattern"), a + 1);
    AppendLine(out, Close("OPFCalendarEventCopyRecurrence"), a);
    return out;
}

}  // namespace opfwriter
}  // namespace

template <int V>
std::u16string WriteOPFEventRecurrence(const olkintp::OLKPropertyData& properties, const icu::TimeZone* zone,
                                       int indent)
{
    return opfwriter::WriteEventRecurrence<V, std::u16string>(properties, zone, indent);
}

template <int V>
std::string WriteOPFEventRecurrenceUTF8(const olkintp::OLKPropertyData& properties, const icu::TimeZone* zone,
                                        int indent)
{
    return opfwriter::WriteEventRecurrence<V, std::string>(properties, zone, indent);
}

template std::u16string WriteOPFEventRecurrence<0>(const olkintp::OLKPropertyData&, const icu::TimeZone*, int);
template std::u16string WriteOPFEventRecurrence<1>(const olkintp::OLKPropertyData&, const icu::TimeZone*, int);
template std::string WriteOPFEventRecurrenceUTF8<0>(const olkintp::OLKPropertyData&, const icu::TimeZone*, int);
template std::string WriteOPFEventRecurrenceUTF8<1>(const olkintp::OLKPropertyData&, const icu::TimeZone*, int);

}  // namespace DraveneMIMEEngineCommon

namespace olkintp {

template <int V>
std::u16string OLKRecurrenceRule::ToOPFXML(int indent, const icu::TimeZone* fallbackZone) const
{
    if (!data)
        return {};
    const OLKPropertyData properties(data, false);
    std::unique_ptr<icu::TimeZone> zone;
    if (!timeZone.empty())
        zone = Utilities::ResolveTimeZone(timeZone);
    return DraveneMIMEEngineCommon::WriteOPFEventRecurrence<V>(properties, zone ? zone.get() : fallbackZone, indent);
}

template std::u16string OLKRecurrenceRule::ToOPFXML<0>(int, const icu::TimeZone*) const;
template std::u16string OLKRecurrenceRule::ToOPFXML<1>(int, const icu::TimeZone*) const;

}  // namespace olkintp
