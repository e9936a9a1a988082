/*
 * Scans iCalendar text for the zone ids it uses and defines, then adds the VTIMEZONE components
 * that are lacking or takes out those named by the caller. UsedTimeZoneIds unfolds the text and
 * hands each content line to ReadLine; AddMissingVTimeZones and WithoutVTimeZones both build on
 * that scan. For a lacking id the path runs from ZoneIdForTzid to ComponentOfZone, which gets
 * ICU's text through WriteComponent, and the component is then renamed to the id the events use.
 * The state kept between calls is ComponentOfZone's store, guarded by its mutex.
 */
#include "core/time/VTimeZoneWriter.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_set>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/vtzone.h>

#include "core/time/TimeZoneResolver.h"

namespace Utilities {

namespace {

bool WriteComponent(std::ostream& out, icu::VTimeZone& vtz)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    vtz.write(0.0, text, status);
    if (U_FAILURE(status))
        return false;
    // Empty output from ICU writes nothing and still counts as success.
    if (!text.isEmpty()) {
        std::string component;
        text.toUTF8String(component);
        // ICU already ends the component with a line break; a second one would leave an empty
        // line, which is not a content line, in the calendar.
        out << component;
        // The size test comes first because size() - 2 would wrap around on a shorter string and
        // compare would throw.
        if (component.size() < 2 || component.compare(component.size() - 2, 2, "\r\n") != 0)
            out << "\r\n";
    }
    return true;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // toupper is undefined for negative values, so bytes above 127 go through unsigned char.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both strings must end together: "TZID" against "TZIDX" stops at i = 4 with 'X' left over, so
    // they differ.
    return i == a.size() && b[i] == '\0';
}

std::string Unquoted(const std::string& value)
{
    // The length test keeps a lone double quote, which is both front and back, from counting as a
    // quoted pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// TEXT escapes of a TZID property value undone.
std::string Unescaped(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            out += value[i] == 'n' || value[i] == 'N' ? '\n' : value[i];
        } else {
            out += value[i];
        }
    }
    return out;
}

// Puts a backslash before each backslash, comma and semicolon, so "Amsterdam, Berlin" becomes
// "Amsterdam\, Berlin"; Unescaped turns it back.
std::string Escaped(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == ',' || c == ';')
            out += '\\';
        out += c;
    }
    return out;
}

// Ids in order of first sight, each once: a calendar may name tens of thousands of zones, so
// membership is a hash look-up, not a walk of the list.
class IdList {
public:
    // Ids already in the caller's vector count as seen, so they are not added again. The vector is
    // held by reference and must outlive the list; an id pushed to it by other means would be
    // unknown to seen_.
    explicit IdList(std::vector<std::string>& ids) : ids_(ids), seen_(ids.begin(), ids.end()) {}
    void AddOnce(const std::string& value)
    {
        if (!value.empty() && seen_.insert(value).second)
            ids_.push_back(value);
    }

private:
    std::vector<std::string>& ids_;
    std::unordered_set<std::string> seen_;
};

// One unfolded content line: its name, TZID parameter (if any) and value.
void ReadLine(const std::string& line, IdList& used, IdList* defined)
{
    // Example: DTSTART;TZID="A:B":20190601T090000 has its name end at 7. The colon inside the
    // quotes joins the parameter, the next one ends it, and used receives A:B without quotes.
    size_t nameEnd = 0;
    while (nameEnd < line.size() && line[nameEnd] != ';' && line[nameEnd] != ':')
        ++nameEnd;
    const std::string name = line.substr(0, nameEnd);
    // Parameters up to the first colon outside double quotes.
    size_t at = nameEnd;
    bool quoted = false;
    std::string parameter;
    auto takeParameter = [&] {
        const size_t equals = parameter.find('=');
        if (equals != std::string::npos && EqualsIgnoringCase(parameter.substr(0, equals), "TZID"))
            used.AddOnce(Unquoted(parameter.substr(equals + 1)));
        parameter.clear();
    };
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ';' || c == ':')) {
            // The separator right after the name has no parameter before it.
            if (at > nameEnd)
                takeParameter();
            if (c == ':')
                break;
            continue;
        }
        parameter += c;
    }
    // Here TZID is the property itself, not a parameter. With no colon outside quotes, at has
    // reached the end of the line and there is no value to take.
    if (defined != nullptr && at < line.size() && EqualsIgnoringCase(name, "TZID"))
        defined->AddOnce(Unescaped(line.substr(at + 1)));
}

// ICU's VTIMEZONE of an IANA zone; empty when ICU cannot build it. Building one takes about a
// millisecond and every converted event names its zone, so components are kept (there are only
// some six hundred zones; the bound is for safety).
std::string ComponentOfZone(const std::string& iana)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> components;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = components.find(iana);
        if (found != components.end())
            return found->second;
    }
    // Built without the lock, so a slow build does not hold up other threads. Two threads may
    // build the same zone at once; emplace then keeps the first and both return their own text. A
    // failed build is not stored and is tried again next time.
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneByID(icu::UnicodeString::fromUTF8(iana)));
    std::ostringstream component;
    if (!vtz || !WriteComponent(component, *vtz))
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    // Once the store is full, further zones are still built and returned, just not kept.
    if (components.size() < 2048)
        components.emplace(iana, component.str());
    return component.str();
}

// The IANA id behind a TZID, or empty.
std::string ZoneIdForTzid(const std::string& tzid)
{
    return ResolveTimeZoneId(tzid);
}

}  // namespace

bool WriteVTimeZone(std::ostream& out, const icu::TimeZone& zone, std::vector<std::string>* written)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    if (written != nullptr) {
        if (std::find(written->begin(), written->end(), utf8) != written->end())
            return true;
        written->push_back(utf8);
    }
    // Built from the id alone, not from the rules the zone object holds; OwnVTimeZone is the one
    // that writes those.
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneByID(id));
    if (!vtz)
        return false;
    return WriteComponent(out, *vtz);
}

std::string OwnVTimeZone(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool system = false;
    icu::TimeZone::getCanonicalID(id, canonical, system, status);
    // Only a zone with a non-empty id that neither ICU's system set nor the resolver knows goes
    // on, and it must be a BasicTimeZone, since the component is made from its rules.
    if ((U_SUCCESS(status) && system) || utf8.empty() || !basic || !ZoneIdForTzid(utf8).empty())
        return {};
    // getCanonicalID may have failed, as is normal for an id ICU does not know, and ICU calls do
    // nothing when handed a failed status.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneFromBasicTimeZone(*basic, status));
    std::ostringstream component;
    if (U_FAILURE(status) || !vtz || !WriteComponent(component, *vtz))
        return {};
    std::string written = component.str();
    // ICU writes the id as it stands; the property value is text, with its escapes.
    const std::string ownLine = "\r\nTZID:" + utf8 + "\r\n";
    if (const size_t line = written.find(ownLine); line != std::string::npos)
        written.replace(line, ownLine.size(), "\r\nTZID:" + Escaped(utf8) + "\r\n");
    return written;
}

std::string WithoutVTimeZones(const std::string& text, const std::vector<std::string>& ids)
{
    if (ids.empty() || text.find("BEGIN:VTIMEZONE") == std::string::npos)
        return text;
    const std::unordered_set<std::string> drop(ids.begin(), ids.end());
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // The search needs a line break before BEGIN, so a component at the start of the text, or
        // directly after the previous one, is tested at the current position instead.
        size_t begin = text.compare(at, 15, "BEGIN:VTIMEZONE") == 0 ? at : text.find("\nBEGIN:VTIMEZONE", at);
        if (begin == std::string::npos)
            break;
        // The search stops on the line break before the component; stepping past it leaves that
        // break in the kept text.
        if (begin != at)
            ++begin;
        // A component without an end stops the loop, and the rest is copied unchanged below.
        const size_t end = text.find("\nEND:VTIMEZONE", begin);
        if (end == std::string::npos)
            break;
        // end is the break before END:VTIMEZONE, so the search from end + 1 finds the break that
        // closes that line. Without one, the component runs to the end of the text.
        size_t after = text.find('\n', end + 1);
        after = after == std::string::npos ? text.size() : after + 1;
        std::vector<std::string> defined;
        UsedTimeZoneIds(text.substr(begin, after - begin), &defined);
        out.append(text, at, begin - at);
        // Dropped only when the component defines exactly one id and it is listed; with none or
        // several different ids it stays.
        if (defined.size() != 1 || drop.count(defined.front()) == 0)
            out.append(text, begin, after - begin);
        at = after;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::vector<std::string> UsedTimeZoneIds(const std::string& text, std::vector<std::string>* defined)
{
    std::vector<std::string> used;
    IdList usedIds(used);
    // Ids already in the caller's vector stay and count as defined; AddMissingVTimeZones relies on
    // this to merge both sources.
    std::optional<IdList> definedIds;
    if (defined != nullptr)
        definedIds.emplace(*defined);
    IdList* definedList = definedIds ? &*definedIds : nullptr;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(at, end - at);
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        at = end + 1;
        // A leading blank marks a folded line: "DTSTART;TZID=Europe/Ber" followed by "
        // lin:20190601T090000" is read as one line. So a line is handed on only once the next one
        // proves not to continue it.
        if (!piece.empty() && (piece[0] == ' ' || piece[0] == '\t')) {
            line += piece.substr(1);
            continue;
        }
        if (!line.empty())
            ReadLine(line, usedIds, definedList);
        line = std::move(piece);
    }
    // The last line has no successor to trigger it in the loop.
    if (!line.empty())
        ReadLine(line, usedIds, definedList);
    return used;
}

std::string AddMissingVTimeZones(const std::string& text, const std::vector<std::string>& alreadyDefined)
{
    std::vector<std::string> defined = alreadyDefined;
    const std::vector<std::string> used = UsedTimeZoneIds(text, &defined);
    // The first VEVENT at the start of a line.
    size_t event = text.rfind("BEGIN:VEVENT", 0) == 0 ? 0 : std::string::npos;
    if (event == std::string::npos) {
        const size_t found = text.find("\nBEGIN:VEVENT");
        if (found != std::string::npos)
            event = found + 1;
    }
    // Without an event there is no place to insert, so the text comes back unchanged even if it
    // uses undefined ids.
    if (event == std::string::npos)
        return text;
    const std::unordered_set<std::string> definedSet(defined.begin(), defined.end());
    std::ostringstream components;
    for (const std::string& tzid : used) {
        if (definedSet.count(tzid) != 0)
            continue;
        const std::string iana = ZoneIdForTzid(tzid);
        if (iana.empty())
            continue;
        std::string written = ComponentOfZone(iana);
        // The component carries the name the events use, with the rules of the zone it names.
        const std::string ownLine = "\r\nTZID:" + iana + "\r\n";
        const size_t line = written.find(ownLine);
        // Also covers a zone ICU could not build, whose component text is empty.
        if (line == std::string::npos)
            continue;
        // With "W. Europe Standard Time" resolved to Europe/Berlin, Berlin's rules go out under
        // the Windows id. Two names for one zone give two components, one for each name.
        written.replace(line, ownLine.size(), "\r\nTZID:" + Escaped(tzid) + "\r\n");
        components << written;
    }
    std::string out = text;
    // event is the start of a line and each component ends with a line break, so BEGIN:VEVENT
    // still starts its own line.
    out.insert(event, components.str());
    return out;
}

}  // namespace Utilities
