#include "assets/cards/ICSEventSplitter.h"

#include <cctype>
#include <map>
#include <set>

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

    std::vector<std::string> texts;
    std::vector<bool> taken(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i) {
        if (taken[i])
            continue;
        std::vector<size_t> members {i};
        if (!events[i].uid.empty()) {
            for (size_t j = i + 1; j < events.size(); ++j) {
                if (!taken[j] && events[j].uid == events[i].uid) {
                    members.push_back(j);
                    taken[j] = true;
                }
            }
        }
        std::set<std::string> zones;
        for (size_t m : members)
            zones.insert(events[m].zones.begin(), events[m].zones.end());
        std::string out = "BEGIN:VCALENDAR\r\n" + header;
        std::set<std::string> written;
        for (const ZoneBlock& zone : zoneBlocks) {
            if (zones.count(zone.key) && written.insert(zone.key).second)
                out += zone.text;
        }
        for (size_t m : members)
            out += events[m].text;
        out += "END:VCALENDAR\r\n";
        texts.push_back(std::move(out));
    }
    return texts;
}

}  // namespace DraveneMIMEEngineCommon
