#include "assets/cards/ICSEventSplitter.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "assets/cards/VCFProperty.h"
#include "core/text/SmallStrings.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::TrimmedSpaces;

// The places of a calendar's parts (a struct of ICSEventIndex holds them, so not anonymous).
namespace ICSEventParts {

// A run of whole lines of the text, and its length once each line ends in CR LF.
struct Span {
    size_t start = 0;
    size_t end = 0;
    uint64_t rawLength = 0;
};

struct EventBlock {
    Span span;
    std::string uid;
    std::set<std::string> zones;
};

struct ZoneBlock {
    Span span;
    std::string key;
};

}  // namespace ICSEventParts

namespace {

// One physical line: its content [start, contentEnd) and where the next one starts. A line ends
// at LF, CR or CR LF.
void ReadPhysicalLine(const std::string& text, size_t start, size_t& contentEnd, size_t& next)
{
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    contentEnd = end;
    size_t at = end;
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r'))
        ++at;
    next = at;
}

bool IsContinuation(char c)
{
    return c == ' ' || c == '\t';
}

// One logical line: where its physical lines lie, the unfolded text (continuation lines joined
// without their first white-space byte) and the length of its physical lines each ended by
// CR LF. Empty physical lines are no lines.
struct LogicalLine {
    size_t start = 0;
    size_t end = 0;
    uint64_t rawLength = 0;
    std::string unfolded;
};

// Reads logical lines one after another, so a large calendar is never held line by line.
class LogicalLineCursor {
public:
    explicit LogicalLineCursor(const std::string& text) : text_(text) {}

    bool Next(LogicalLine& line)
    {
        size_t contentEnd = 0;
        size_t next = 0;
        for (;; at_ = next) {
            if (at_ >= text_.size())
                return false;
            ReadPhysicalLine(text_, at_, contentEnd, next);
            if (contentEnd != at_)
                break;
        }
        line.start = at_;
        line.unfolded.assign(text_, at_, contentEnd - at_);
        line.rawLength = contentEnd - at_ + 2;
        at_ = line.end = next;
        // Continuation lines, also across empty lines, belong to this one.
        for (size_t probe = at_; probe < text_.size(); probe = next) {
            ReadPhysicalLine(text_, probe, contentEnd, next);
            if (contentEnd == probe)
                continue;
            if (!IsContinuation(text_[probe]))
                break;
            line.unfolded.append(text_, probe + 1, contentEnd - probe - 1);
            line.rawLength += contentEnd - probe + 2;
            at_ = line.end = next;
        }
        return true;
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

// The name and parameter part (before the first colon outside double quotes) and the value.
void SplitLine(const std::string& line, std::string& head, std::string& value)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            head = line.substr(0, i);
            value = line.substr(i + 1);
            return;
        }
    }
    head = line;
    value.clear();
}


std::string NameOf(const std::string& head)
{
    return TrimmedSpaces(head.substr(0, head.find(';')));
}

// A zone name compared the way both spellings can reach us: without white space or quotes,
// ignoring case.
std::string ZoneKey(const std::string& name)
{
    std::string key;
    for (char c : name) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '"')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

// The TZID parameters of a line's head.
void CollectZoneReferences(const std::string& head, std::set<std::string>& zones)
{
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (i < head.size() && (head[i] != ';' || quoted))
            continue;
        const std::string parameter = head.substr(start, i - start);
        start = i + 1;
        const size_t equals = parameter.find('=');
        if (equals != std::string::npos && ContentLineEqualsIgnoringCase(TrimmedSpaces(parameter.substr(0, equals)), "TZID"))
            zones.insert(ZoneKey(parameter.substr(equals + 1)));
    }
}


// The lines of a span, empty ones dropped, each ended by CR LF.
void AppendSpan(const std::string& text, const ICSEventParts::Span& span, std::string& out)
{
    size_t contentEnd = 0;
    size_t next = 0;
    for (size_t at = span.start; at < span.end; at = next) {
        ReadPhysicalLine(text, at, contentEnd, next);
        if (contentEnd == at)
            continue;
        out.append(text, at, contentEnd - at);
        out += "\r\n";
    }
}


constexpr std::string_view kCalendarBegin = "BEGIN:VCALENDAR\r\n";
constexpr std::string_view kCalendarEnd = "END:VCALENDAR\r\n";
constexpr uint64_t kMaxGrowth = 16;
constexpr uint64_t kBudgetSlack = uint64_t(64) << 20;
constexpr const char* kTooLarge = "SplitICSEvents : The calendar's events would not fit in memory.";

}  // namespace

struct ICSEventIndex::Parts {
    std::string text;
    std::vector<ICSEventParts::Span> header;
    uint64_t headerLength = 0;
    std::vector<ICSEventParts::ZoneBlock> zones;
    std::vector<ICSEventParts::EventBlock> events;
    // Per text: the zones it names, in file order, and its events (the first one and its
    // exceptions), with the text's length.
    struct Group {
        std::vector<size_t> zones;
        std::vector<size_t> events;
        uint64_t length = 0;
    };
    std::vector<Group> groups;
};

ICSEventIndex::ICSEventIndex(std::string text) : parts_(std::make_unique<Parts>())
{
    Parts& parts = *parts_;
    parts.text = std::move(text);
    bool headerDone = false;

    // Nesting is counted, not recursed into: a hostile file cannot exhaust the stack.
    size_t depth = 0;
    bool inCalendar = false;
    enum { Outside, InZone, InEvent, InOther } block = Outside;
    size_t blockDepth = 0;
    ICSEventParts::Span current;
    ICSEventParts::EventBlock event;
    std::string zoneId;

    LogicalLineCursor cursor(parts.text);
    LogicalLine line;
    std::string head;
    std::string value;
    while (cursor.Next(line)) {
        SplitLine(line.unfolded, head, value);
        const std::string name = NameOf(head);
        const bool begin = ContentLineEqualsIgnoringCase(name, "BEGIN");
        const bool end = ContentLineEqualsIgnoringCase(name, "END");

        if (block != Outside) {
            current.end = line.end;
            current.rawLength += line.rawLength;
            if (begin) {
                ++depth;
            } else if (end && depth > 0) {
                --depth;
            }
            if (block == InEvent && depth == blockDepth) {
                if (ContentLineEqualsIgnoringCase(name, "UID"))
                    event.uid = value;
            }
            if (block == InEvent)
                CollectZoneReferences(head, event.zones);
            // The TZID property is text ("Kuala Lumpur\, Singapore"), the parameter that names it
            // is not ("Kuala Lumpur, Singapore").
            if (block == InZone && depth == blockDepth && ContentLineEqualsIgnoringCase(name, "TZID"))
                zoneId = ZoneKey(UnescapeContentLineText(value));
            if (end && depth == blockDepth - 1) {
                if (block == InEvent) {
                    event.span = current;
                    parts.events.push_back(std::move(event));
                    event = ICSEventParts::EventBlock();
                } else if (block == InZone) {
                    parts.zones.push_back({current, zoneId});
                }
                zoneId.clear();
                block = Outside;
            }
            continue;
        }

        const std::string component = TrimmedSpaces(value);
        if (begin) {
            ++depth;
            if (ContentLineEqualsIgnoringCase(component, "VCALENDAR")) {
                inCalendar = true;
                continue;
            }
            blockDepth = depth;
            current = {line.start, line.end, line.rawLength};
            if (ContentLineEqualsIgnoringCase(component, "VEVENT"))
                block = InEvent;
            else if (ContentLineEqualsIgnoringCase(component, "VTIMEZONE"))
                block = InZone;
            else
                block = InOther;
            continue;
        }
        if (end) {
            if (depth > 0)
                --depth;
            if (ContentLineEqualsIgnoringCase(component, "VCALENDAR") && inCalendar) {
                inCalendar = false;
                headerDone = true;
            }
            continue;
        }
        // A property of the calendar itself; the first calendar's properties head every text.
        if (inCalendar && !headerDone) {
            parts.header.push_back({line.start, line.end, line.rawLength});
            parts.headerLength += line.rawLength;
        }
    }
    // An event cut off by the end of the text is kept as it stands.
    if (block == InEvent) {
        event.span = current;
        parts.events.push_back(std::move(event));
    }

    // Every text repeats the calendar's own properties and the zones it names, so a small file
    // could ask for far more than it holds: the texts together stay within a bound of the input.
    const uint64_t budget = uint64_t(parts.text.size()) * kMaxGrowth + kBudgetSlack;
    uint64_t total = 0;

    // Recurrence exceptions join the first event of their UID; zones are looked up by name.
    std::map<std::string, std::vector<size_t>> byUid;
    for (size_t i = 0; i < parts.events.size(); ++i) {
        if (!parts.events[i].uid.empty())
            byUid[parts.events[i].uid].push_back(i);
    }
    std::map<std::string, size_t> zoneByKey;
    for (size_t z = 0; z < parts.zones.size(); ++z)
        zoneByKey.emplace(parts.zones[z].key, z);

    for (size_t i = 0; i < parts.events.size(); ++i) {
        Parts::Group group;
        if (parts.events[i].uid.empty()) {
            group.events.push_back(i);
        } else {
            const std::vector<size_t>& members = byUid[parts.events[i].uid];
            if (members.front() != i)
                continue;
            group.events = members;
        }
        std::set<std::string> zones;
        for (size_t m : group.events)
            zones.insert(parts.events[m].zones.begin(), parts.events[m].zones.end());
        // Zones in file order, each once.
        std::set<size_t> zoneIndexes;
        for (const std::string& key : zones) {
            const auto found = zoneByKey.find(key);
            if (found != zoneByKey.end())
                zoneIndexes.insert(found->second);
        }
        group.zones.assign(zoneIndexes.begin(), zoneIndexes.end());
        group.length = kCalendarBegin.size() + parts.headerLength + kCalendarEnd.size();
        for (size_t z : group.zones)
            group.length += parts.zones[z].span.rawLength;
        for (size_t m : group.events)
            group.length += parts.events[m].span.rawLength;
        total += group.length;
        if (total > budget)
            throw std::runtime_error(kTooLarge);
        parts.groups.push_back(std::move(group));
    }
    // What the texts need is kept; the rest of each event's reading is not.
    for (ICSEventParts::EventBlock& read : parts.events) {
        std::string().swap(read.uid);
        std::set<std::string>().swap(read.zones);
    }
}

ICSEventIndex::~ICSEventIndex() = default;

size_t ICSEventIndex::GetCount() const
{
    return parts_->groups.size();
}

std::string ICSEventIndex::GetText(size_t index) const
{
    const Parts& parts = *parts_;
    const Parts::Group& group = parts.groups.at(index);
    std::string out;
    out.reserve(group.length);
    out += kCalendarBegin;
    for (const ICSEventParts::Span& span : parts.header)
        AppendSpan(parts.text, span, out);
    for (size_t z : group.zones)
        AppendSpan(parts.text, parts.zones[z].span, out);
    for (size_t m : group.events)
        AppendSpan(parts.text, parts.events[m].span, out);
    out += kCalendarEnd;
    return out;
}

std::vector<std::string> SplitICSEvents(const std::string& text)
{
    const ICSEventIndex index(text);
    std::vector<std::string> texts;
    texts.reserve(index.GetCount());
    for (size_t i = 0; i < index.GetCount(); ++i)
        texts.push_back(index.GetText(i));
    return texts;
}

}  // namespace DraveneMIMEEngineCommon
