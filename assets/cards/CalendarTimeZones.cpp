#include "assets/cards/CalendarTimeZones.h"

#include <algorithm>

#include <unicode/timezone.h>
#include <unicode/vtzone.h>

#include "assets/cards/KnownZoneHistory.h"
#include "assets/cards/VCFProperty.h"
#include "core/log/GlobalLog.h"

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
        const std::string from = definition.substr(earliest->fromAt + 13,
                                                   earliest->fromLength >= 15 ? earliest->fromLength - 15 : 0);
        const std::string history = KnownZoneHistoryBefore(tzid_, earliest->start, from, before);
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
