#include "assets/cards/CalendarTimeZones.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/vtzone.h>

#include "assets/cards/VCFProperty.h"
#include "core/log/GlobalLog.h"
#include "core/time/CivilDates.h"
#include "core/time/TimeZoneResolver.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Hostile files could define endless or endlessly long zones.
constexpr size_t kMaxZones = 256;
constexpr size_t kMaxDefinitionBytes = 64 * 1024;

// The content-line reader drops white space inside parameter values (TZID="Custom Plus0530"
// arrives as "CustomPlus0530") but keeps it in the TZID property: both are compared without it.
std::string WithoutWhiteSpace(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out.push_back(c);
    return out;
}

std::string UpperASCII(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Each DATE of a comma-separated list as the date-time of its midnight.
std::string AsDateTimes(const std::string& value)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t comma = value.find(',', at);
        const std::string piece = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        out += piece;
        if (piece.size() == 8 && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            out += "T000000";
        if (comma == std::string::npos)
            return out;
        out += ',';
        at = comma + 1;
    }
}

// ICU gives up on a definition it cannot read without saying so: the zone it returns then has
// no rules, and every question put to it ends the process. Only a zone it built whole carries
// the definition's TZID.
std::unique_ptr<icu::TimeZone> BuildZone(const std::string& definition)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> zone(
        icu::VTimeZone::createVTimeZone(icu::UnicodeString::fromUTF8(definition), status));
    if (U_FAILURE(status) || !zone)
        return nullptr;
    icu::UnicodeString id;
    if (zone->getID(id).isEmpty())
        return nullptr;
    return zone;
}

// Seconds of a TZOFFSETFROM/TZOFFSETTO value ("+0530", "-093000"), or nothing.
std::optional<int64_t> OffsetSeconds(const std::string& text)
{
    if ((text.size() != 5 && text.size() != 7) || (text[0] != '+' && text[0] != '-') ||
        !std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int64_t seconds = std::stoll(text.substr(1, 2)) * 3600 + std::stoll(text.substr(3, 2)) * 60 +
                            (text.size() == 7 ? std::stoll(text.substr(5, 2)) : 0);
    return text[0] == '-' ? -seconds : seconds;
}

std::string OffsetText(int64_t seconds)
{
    const char sign = seconds < 0 ? '-' : '+';
    seconds = seconds < 0 ? -seconds : seconds;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02lld%02lld%02lld", sign, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Seconds since 1970 of a "YYYYMMDDTHHMMSS" wall-clock value, or nothing.
std::optional<int64_t> WallSeconds(const std::string& text)
{
    if (text.size() != 15 || text[8] != 'T')
        return std::nullopt;
    for (size_t i = 0; i < 15; ++i)
        if (i != 8 && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    const auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    const int month = number(4, 2);
    const int day = number(6, 2);
    if (month < 1 || month > 12 || day < 1 || day > Utilities::CivilDaysInMonth(number(0, 4), month))
        return std::nullopt;
    return Utilities::CivilDaysFromDateAnyYear(number(0, 4), month, day) * 86400 + number(9, 2) * 3600 +
           number(11, 2) * 60 + number(13, 2);
}

std::string WallText(int64_t seconds)
{
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int64_t rest = seconds - days * 86400;
    const Utilities::CivilDate date = Utilities::CivilDateFromDaysAnyDay(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld%02d%02dT%02lld%02lld%02lld", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

// Writers often define a zone from the year they wrote it on ("TZID:Australia/Sydney" from
// 2006), and events of earlier years name it too. When the TZID also names a zone ICU knows,
// that zone's history from 1970 up to the definition's earliest onset is what those times
// were: its transitions as observances, and in `before` the offset it had at the onset.
std::string HistoryBefore(const std::string& tzid, int64_t onset, std::string& before)
{
    const std::string id = Utilities::ResolveTimeZoneId(tzid);
    if (id.empty() || onset <= 0)
        return {};
    std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    auto* rules = dynamic_cast<icu::BasicTimeZone*>(known.get());
    if (!rules)
        return {};
    // Seconds east of UTC at a time (ICU answers in milliseconds).
    const auto offsetAt = [&](int64_t seconds) {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        known->getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, dst, status);
        return U_SUCCESS(status) ? (int64_t{raw} + dst) / 1000 : int64_t{0};
    };
    std::string out;
    // The earliest observance's TZOFFSETFROM is the offset of every time before it.
    int64_t from = offsetAt(0);
    icu::TimeZoneTransition transition;
    UDate at = 0;
    // Bounded: some zones change twice a year, and the onset may be centuries on.
    for (int count = 0; count < 512 && rules->getNextTransition(at, false, transition); ++count) {
        at = transition.getTime();
        const int64_t seconds = static_cast<int64_t>(at / 1000.0);
        if (seconds >= onset || !transition.getFrom() || !transition.getTo())
            break;
        const int64_t to = (int64_t{transition.getTo()->getRawOffset()} + transition.getTo()->getDSTSavings()) / 1000;
        const char* kind = transition.getTo()->getDSTSavings() != 0 ? "DAYLIGHT" : "STANDARD";
        out += std::string("BEGIN:") + kind + "\r\nDTSTART:" + WallText(seconds + from) + "\r\nTZOFFSETFROM:" +
               OffsetText(from) + "\r\nTZOFFSETTO:" + OffsetText(to) + "\r\nEND:" + kind + "\r\n";
        from = to;
    }
    before = OffsetText(offsetAt(onset - 1));
    return out;
}

}  // namespace

CalendarTimeZones::CalendarTimeZones() = default;
CalendarTimeZones::~CalendarTimeZones() = default;

void CalendarTimeZones::Begin()
{
    text_.clear();
    tzid_.clear();
    collecting_ = true;
    observances_ = 0;
    observanceOpen_ = false;
    complete_ = true;
    seen_ = 0;
    observanceLines_.clear();
}

void CalendarTimeZones::AddLine(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& parameters,
                                const std::string& value)
{
    if (!collecting_)
        return;
    // ICU takes the TZID only before the first observance; writers put it anywhere in the zone.
    if (!observanceOpen_ && ContentLineEqualsIgnoringCase(name, "TZID")) {
        // A text value, unlike the TZID parameters that name it: "Kuala Lumpur\, Singapore".
        if (tzid_.empty())
            tzid_ = UnescapeContentLineText(value);
        return;
    }
    const bool start = ContentLineEqualsIgnoringCase(name, "DTSTART");
    const bool dates = start || ContentLineEqualsIgnoringCase(name, "RDATE");
    if (observanceOpen_) {
        if (start)
            seen_ |= 1;
        else if (ContentLineEqualsIgnoringCase(name, "TZOFFSETFROM"))
            seen_ |= 2;
        else if (ContentLineEqualsIgnoringCase(name, "TZOFFSETTO"))
            seen_ |= 4;
    }
    // ICU reads names and component kinds in upper case only, and only names without parameters:
    // "DTSTART;VALUE=DATE" is no start to it, and a definition it half reads gives a zone without
    // rules. No parameter changes what a zone's line means: VALUE only names the type, and a
    // DATE is that day's midnight.
    (void)parameters;
    std::string line = UpperASCII(name) + ":" + (dates ? AsDateTimes(value) : value) + "\r\n";
    if (text_.size() + line.size() > kMaxDefinitionBytes) {
        collecting_ = false;
        return;
    }
    if (observanceOpen_ && !observanceLines_.empty()) {
        ObservanceLines& current = observanceLines_.back();
        if (start && current.start.empty())
            current.start = AsDateTimes(value).substr(0, 15);
        else if (ContentLineEqualsIgnoringCase(name, "TZOFFSETFROM") && current.fromAt == std::string::npos) {
            current.fromAt = text_.size();
            current.fromLength = line.size();
        }
        else if (ContentLineEqualsIgnoringCase(name, "TZOFFSETTO") && current.to.empty())
            current.to = value;
    }
    text_ += line;
}

void CalendarTimeZones::AddComponentBoundary(bool begin, const std::string& name)
{
    if (!collecting_)
        return;
    // ICU builds a zone without rules, and then crashes on it, from a definition that lacks its
    // observances or their start and offsets: such definitions are left out here.
    const bool observance = ContentLineEqualsIgnoringCase(name, "STANDARD") || ContentLineEqualsIgnoringCase(name, "DAYLIGHT");
    if (!observance || begin == observanceOpen_) {
        complete_ = false;
    } else if (begin) {
        observanceOpen_ = true;
        seen_ = 0;
        observanceLines_.emplace_back();
    } else {
        // An observance that gives its offsets but not since when has held them since ever.
        if (seen_ == 6)
            AddLine("DTSTART", {}, "19700101T000000");
        observanceOpen_ = false;
        ++observances_;
        complete_ = complete_ && seen_ == 7;
    }
    AddLine(begin ? "BEGIN" : "END", {}, UpperASCII(name));
}

void CalendarTimeZones::End()
{
    if (!collecting_)
        return;
    collecting_ = false;
    std::string definition;
    definition.swap(text_);
    if (tzid_.empty())
        return;
    const std::string key = WithoutWhiteSpace(tzid_);
    if (zones_.size() + refused_.size() >= kMaxZones)
        return;
    // Before its earliest onset a definition says nothing true: writers put a placeholder
    // there (iCal's "TZOFFSETFROM:+0000" of a zone written from this year on), and ICU takes
    // that offset for every earlier time, and for every time when the zone has a single yearly
    // rule. Those times are the known zone's of that name, where there is one; else the
    // earliest observance is taken to have held since ever.
    const ObservanceLines* earliest = nullptr;
    for (const ObservanceLines& observance : observanceLines_)
        if (!earliest || observance.start < earliest->start)
            earliest = &observance;
    if (earliest && earliest->fromAt != std::string::npos && !earliest->to.empty()) {
        std::string before = earliest->to;
        const std::optional<int64_t> wall = WallSeconds(earliest->start);
        const std::optional<int64_t> from = OffsetSeconds(UpperASCII(definition.substr(
            earliest->fromAt + 13, earliest->fromLength >= 15 ? earliest->fromLength - 15 : 0)));
        const std::string history = wall && from ? HistoryBefore(tzid_, *wall - *from, before) : std::string();
        definition.replace(earliest->fromAt, earliest->fromLength, "TZOFFSETFROM:" + before + "\r\n");
        definition += history;
    }
    std::unique_ptr<icu::TimeZone> zone;
    if (complete_ && !observanceOpen_ && observances_ > 0)
        zone = BuildZone("BEGIN:VTIMEZONE\r\nTZID:" + tzid_ + "\r\n" + definition + "END:VTIMEZONE\r\n");
    if (zone) {
        refused_.erase(key);
        zones_.emplace(key, std::move(zone));
    } else if (!zones_.count(key)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CalendarTimeZones - the calendar's zone \"%s\" cannot be read\n",
               tzid_.substr(0, 80).c_str());
        refused_.insert(key);
    }
}

const icu::TimeZone* CalendarTimeZones::Find(const std::string& tzid) const
{
    const auto found = zones_.find(WithoutWhiteSpace(tzid));
    return found == zones_.end() ? nullptr : found->second.get();
}

bool CalendarTimeZones::Refused(const std::string& tzid) const
{
    return refused_.count(WithoutWhiteSpace(tzid)) > 0;
}

void CalendarTimeZones::Clear()
{
    zones_.clear();
    refused_.clear();
    text_.clear();
    tzid_.clear();
    collecting_ = false;
}

}  // namespace DraveneMIMEEngineCommon
