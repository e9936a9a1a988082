#include "sources/imap/IMAPResponseParsers.h"

#include <algorithm>

#include "core/time/CivilDates.h"

namespace DVIMAP {

namespace {

struct IMAPCapabilityName {
    const char* word;
    uint16_t bit;
};

constexpr IMAPCapabilityName kIMAPCapabilityNames[] = {
    {"imap4rev1", IMAPCapabilityIMAP4rev1}, {"list-status", IMAPCapabilityListStatus},
    {"special-use", IMAPCapabilitySpecialUse}, {"esearch", IMAPCapabilityESearch},
    {"objectid", IMAPCapabilityObjectId}, {"compress=deflate", IMAPCapabilityCompress},
    {"idle", IMAPCapabilityIdle}, {"notify", IMAPCapabilityNotify},
    {"uidplus", IMAPCapabilityUIDPlus}, {"move", IMAPCapabilityMove},
};

bool IsUntagged(const IMAPResponse& response, std::string_view word)
{
    return response.tokens.size() >= 2 && response.tokens[0].IsAtom("*") && response.tokens[1].IsAtom(word);
}

// The numbers of a "* SEARCH" response read straight from its bytes; nothing when the bytes do
// not begin with one. The line may list millions of UIDs, which as tokens would cost some thirty
// times its size.
std::optional<std::vector<uint32_t>> SearchLineNumbers(std::string_view bytes)
{
    constexpr std::string_view kHead = "* SEARCH";
    if (bytes.size() < kHead.size() || !EqualsIgnoringASCIICase(bytes.substr(0, kHead.size()), kHead))
        return std::nullopt;
    std::string_view line = bytes.substr(kHead.size());
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!line.empty() && line.front() != ' ')
        return std::nullopt;
    std::vector<uint32_t> uids;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(line.find(' ', at), line.size());
        const auto uid = ParseIMAPNumber32(line.substr(at, end - at));
        if (!uid)
            break;
        uids.push_back(*uid);
        at = end;
    }
    return uids;
}

uint16_t CapabilityBitsOfWords(std::string_view text)
{
    uint16_t bits = IMAPCapabilityRead;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        for (const auto& name : kIMAPCapabilityNames) {
            if (EqualsIgnoringASCIICase(word, name.word)) {
                bits |= name.bit;
                break;
            }
        }
        at = end;
    }
    return bits;
}

}  // namespace

uint16_t ParseIMAPCapabilityWords(std::string_view text)
{
    if (text.empty())
        return 0;
    std::optional<std::string_view> lastLine;
    std::string_view rest = text;
    IMAPResponse response;
    while (NextIMAPResponse(rest, response)) {
        if (IsUntagged(response, "CAPABILITY"))
            lastLine = response.raw;
    }
    return CapabilityBitsOfWords(lastLine ? *lastLine : text);
}

std::optional<IMAPListEntry> ParseListResponse(const IMAPResponse& response)
{
    const auto& t = response.tokens;
    if (!IsUntagged(response, "LIST") || t.size() < 5 || t[2].kind != IMAPToken::List)
        return std::nullopt;
    IMAPListEntry entry;
    for (const auto& attribute : t[2].items) {
        if (attribute.kind != IMAPToken::Atom)
            return std::nullopt;
        entry.attributes.push_back(attribute.text);
    }
    if (t[3].kind == IMAPToken::Quoted || t[3].kind == IMAPToken::Atom) {
        if (!t[3].text.empty())
            entry.delimiter = t[3].text;
    } else if (t[3].kind != IMAPToken::Nil) {
        return std::nullopt;
    }
    if (!t[4].IsString() && t[4].kind != IMAPToken::Nil)
        return std::nullopt;
    // A mailbox literally named NIL is sent quoted; an atom NIL here is a name all the same.
    entry.name = t[4].text;
    if (entry.name.empty())
        return std::nullopt;
    return entry;
}

std::optional<IMAPStatusEntry> ParseStatusResponse(const IMAPResponse& response)
{
    const auto& t = response.tokens;
    if (!IsUntagged(response, "STATUS") || t.size() < 4 || !(t[2].IsString() || t[2].kind == IMAPToken::Nil) ||
        t[3].kind != IMAPToken::List)
        return std::nullopt;
    IMAPStatusEntry entry;
    entry.mailbox = t[2].text;
    for (const auto& item : t[3].items) {
        if (!item.IsString())
            return std::nullopt;
        if (!entry.statusText.empty())
            entry.statusText += ' ';
        entry.statusText += item.text;
    }
    return entry;
}

std::vector<uint32_t> ParseSearchResponse(std::string_view bytes)
{
    std::vector<uint32_t> uids;
    IMAPResponse response;
    while (!bytes.empty()) {
        if (auto numbers = SearchLineNumbers(bytes))
            return std::move(*numbers);
        if (!NextIMAPResponse(bytes, response))
            break;
        if (!IsUntagged(response, "SEARCH"))
            continue;
        for (size_t i = 2; i < response.tokens.size(); ++i) {
            const auto uid = response.tokens[i].kind == IMAPToken::Atom ? ParseIMAPNumber32(response.tokens[i].text)
                                                                         : std::nullopt;
            if (!uid)
                break;
            uids.push_back(*uid);
        }
        break;
    }
    return uids;
}

bool ReadIMAPStatusPairs(std::string_view text, IMAPMailboxStatus& status)
{
    const auto tokens = TokenizeIMAPText(text);
    if (!tokens)
        return false;
    for (size_t i = 0; i + 1 < tokens->size(); i += 2) {
        const IMAPToken& name = (*tokens)[i];
        const std::string& value = (*tokens)[i + 1].text;
        if (name.IsAtom("UIDNEXT")) {
            status.uidNext = ParseIMAPNumber32(value);
            if (!status.uidNext)
                return false;
        } else if (name.IsAtom("MESSAGES")) {
            status.messages = ParseIMAPNumber64(value);
            if (!status.messages)
                return false;
        } else if (name.IsAtom("UIDVALIDITY")) {
            status.uidValidity = ParseIMAPNumber32(value);
            if (!status.uidValidity)
                return false;
        }
    }
    return true;
}

void ReadIMAPExamineResponse(std::string_view bytes, IMAPMailboxStatus& status)
{
    IMAPResponse response;
    while (NextIMAPResponse(bytes, response)) {
        const auto& t = response.tokens;
        if (t.size() < 3 || !t[0].IsAtom("*"))
            continue;
        if (t[2].IsAtom("EXISTS")) {
            if (const auto count = ParseIMAPNumber64(t[1].text))
                status.messages = count;
            continue;
        }
        if (!t[1].IsAtom("OK") || t.size() < 4 || t[3].text.empty() || t[3].text.back() != ']')
            continue;
        const std::string_view code = t[2].text;
        const auto value = ParseIMAPNumber32(std::string_view(t[3].text).substr(0, t[3].text.size() - 1));
        if (!value)
            continue;
        if (EqualsIgnoringASCIICase(code, "[UIDVALIDITY"))
            status.uidValidity = value;
        else if (EqualsIgnoringASCIICase(code, "[UIDNEXT"))
            status.uidNext = value;
    }
}

namespace {

// The value of `count` digits at `at`; nothing when one of them is no digit.
std::optional<int> Digits(std::string_view text, size_t at, size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "dd-Mon-yyyy hh:mm:ss +hhmm" (26 characters), the day's first digit possibly a blank or, from a
// lax server, left out.
std::optional<int64_t> ParseIMAPDateTime(std::string_view text)
{
    if (text.size() == 25) {
        const std::string padded = " " + std::string(text);
        return ParseIMAPDateTime(padded);
    }
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 26 || text[2] != '-' || text[6] != '-' || text[11] != ' ' || text[14] != ':' ||
        text[17] != ':' || text[20] != ' ' || (text[21] != '+' && text[21] != '-'))
        return std::nullopt;
    const auto day = text[0] == ' ' ? Digits(text, 1, 1) : Digits(text, 0, 2);
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (EqualsIgnoringASCIICase(text.substr(3, 3), kMonths[m]))
            month = m + 1;
    }
    const auto year = Digits(text, 7, 4);
    const auto hour = Digits(text, 12, 2);
    const auto minute = Digits(text, 15, 2);
    const auto second = Digits(text, 18, 2);
    const auto zoneHours = Digits(text, 22, 2);
    const auto zoneMinutes = Digits(text, 24, 2);
    if (!day || month == 0 || !year || !hour || !minute || !second || !zoneHours || !zoneMinutes)
        return std::nullopt;
    if (*day < 1 || *day > Utilities::CivilDaysInMonth(*year, month) || *hour > 23 || *minute > 59 ||
        *second > 60 || *zoneMinutes > 59)
        return std::nullopt;
    const int64_t offset = (int64_t {*zoneHours} * 60 + *zoneMinutes) * 60 * (text[21] == '-' ? -1 : 1);
    return Utilities::CivilDaysFromDate(*year, month, *day) * 86400 + int64_t {*hour} * 3600 +
           int64_t {*minute} * 60 + *second - offset;
}

}  // namespace

std::optional<int64_t> FindIMAPInternalDate(std::string_view text)
{
    constexpr std::string_view kItem = "INTERNALDATE \"";
    for (size_t at = 0; at + kItem.size() <= text.size(); ++at) {
        if (!EqualsIgnoringASCIICase(text.substr(at, kItem.size()), kItem))
            continue;
        const size_t start = at + kItem.size();
        const size_t end = text.find('"', start);
        if (end == std::string_view::npos)
            return std::nullopt;
        return ParseIMAPDateTime(text.substr(start, end - start));
    }
    return std::nullopt;
}

}  // namespace DVIMAP
