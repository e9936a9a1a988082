#include "assets/cards/ICSEventSplitter.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "assets/cards/VCFProperty.h"

namespace DraveneMIMEEngineCommon {

namespace {

// One logical line: its physical lines as written, and the unfolded text.
struct LogicalLine {
    std::string raw;       // physical lines, each followed by CR LF
    std::string unfolded;  // continuation lines joined without their first white-space byte
};

std::vector<LogicalLine> ReadLogicalLines(const std::string& text)
{
    std::vector<LogicalLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string physical = text.substr(at, end - at);
        // A line ends at LF, CR or CR LF.
        at = end;
        if (at < text.size() && text[at] == '\r')
            ++at;
        if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r'))
            ++at;
        const bool continuation = !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
        if (continuation && !lines.empty()) {
            lines.back().raw += physical + "\r\n";
            lines.back().unfolded += physical.substr(1);
            continue;
        }
        if (physical.empty())
            continue;
        lines.push_back({physical + "\r\n", physical});
    }
    return lines;
}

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

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string NameOf(const std::string& head)
{
    return Trimmed(head.substr(0, head.find(';')));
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
        if (equals != std::string::npos && ContentLineEqualsIgnoringCase(Trimmed(parameter.substr(0, equals)), "TZID"))
            zones.insert(ZoneKey(parameter.substr(equals + 1)));
    }
}

struct EventBlock {
    std::string text;
    std::string uid;
    std::set<std::string> zones;
};

constexpr std::string_view kCalendarBegin = "BEGIN:VCALENDAR\r\n";
constexpr std::string_view kCalendarEnd = "END:VCALENDAR\r\n";
constexpr uint64_t kMaxGrowth = 16;
constexpr uint64_t kBudgetSlack = uint64_t(64) << 20;
constexpr const char* kTooLarge = "SplitICSEvents : The calendar's events would not fit in memory.";

struct ZoneBlock {
    std::string text;
    std::string key;
};

}  // namespace

std::vector<std::string> SplitICSEvents(const std::string& text)
{
    std::string header;
    bool headerDone = false;
    std::vector<ZoneBlock> zoneBlocks;
    std::vector<EventBlock> events;

    // Nesting is counted, not recursed into: a hostile file cannot exhaust the stack.
    size_t depth = 0;
    bool inCalendar = false;
    enum { Outside, InZone, InEvent, InOther } block = Outside;
    size_t blockDepth = 0;
    std::string current;
    EventBlock event;
    std::string zoneId;

    for (const LogicalLine& line : ReadLogicalLines(text)) {
        std::string head;
        std::string value;
        SplitLine(line.unfolded, head, value);
        const std::string name = NameOf(head);
        const std::string component = Trimmed(value);
        const bool begin = ContentLineEqualsIgnoringCase(name, "BEGIN");
        const bool end = ContentLineEqualsIgnoringCase(name, "END");

        if (block != Outside) {
            current += line.raw;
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
            if (block == InZone && depth == blockDepth && ContentLineEqualsIgnoringCase(name, "TZID"))
                zoneId = ZoneKey(value);
            if (end && depth == blockDepth - 1) {
                if (block == InEvent) {
                    event.text = std::move(current);
                    events.push_back(std::move(event));
                    event = EventBlock();
                } else if (block == InZone) {
                    zoneBlocks.push_back({std::move(current), zoneId});
                }
                current.clear();
                zoneId.clear();
                block = Outside;
            }
            continue;
        }

        if (begin) {
            ++depth;
            if (ContentLineEqualsIgnoringCase(component, "VCALENDAR")) {
                inCalendar = true;
                continue;
            }
            blockDepth = depth;
            current = line.raw;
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
        if (inCalendar && !headerDone)
            header += line.raw;
    }
    // An event cut off by the end of the text is kept as it stands.
    if (block == InEvent) {
        event.text = std::move(current);
        events.push_back(std::move(event));
    }

    // Every text repeats the calendar's own properties and the zones it names, so a small file
    // could ask for far more than it holds: the texts together stay within a bound of the input.
    const uint64_t budget = uint64_t(text.size()) * kMaxGrowth + kBudgetSlack;
    uint64_t total = 0;

    // Recurrence exceptions join the first event of their UID; zones are looked up by name.
    std::map<std::string, std::vector<size_t>> byUid;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!events[i].uid.empty())
            byUid[events[i].uid].push_back(i);
    }
    std::map<std::string, size_t> zoneByKey;
    for (size_t z = 0; z < zoneBlocks.size(); ++z)
        zoneByKey.emplace(zoneBlocks[z].key, z);

    std::vector<std::string> texts;
    for (size_t i = 0; i < events.size(); ++i) {
        std::vector<size_t> single {i};
        const std::vector<size_t>* members = &single;
        if (!events[i].uid.empty()) {
            members = &byUid[events[i].uid];
            if (members->front() != i)
                continue;
        }
        std::set<std::string> zones;
        for (size_t m : *members)
            zones.insert(events[m].zones.begin(), events[m].zones.end());
        // Zones in file order, each once.
        std::set<size_t> zoneIndexes;
        for (const std::string& key : zones) {
            const auto found = zoneByKey.find(key);
            if (found != zoneByKey.end())
                zoneIndexes.insert(found->second);
        }
        std::vector<const std::string*> parts;
        for (size_t z : zoneIndexes)
            parts.push_back(&zoneBlocks[z].text);
        for (size_t m : *members)
            parts.push_back(&events[m].text);
        uint64_t length = kCalendarBegin.size() + header.size() + kCalendarEnd.size();
        for (const std::string* part : parts)
            length += part->size();
        total += length;
        if (total > budget)
            throw std::runtime_error(kTooLarge);
        std::string out;
        out.reserve(length);
        out += kCalendarBegin;
        out += header;
        for (const std::string* part : parts)
            out += *part;
        out += kCalendarEnd;
        texts.push_back(std::move(out));
    }
    return texts;
}

}  // namespace DraveneMIMEEngineCommon
