/*
 * Decides which stored lines are header fields and writes such fields into a new header block in
 * 7-bit form. AppendStoredField is the way in for writing: it refuses a field without a usable
 * name, blanks control characters, then either copies the lines or, when HasEightBit finds a byte
 * above 0x7F, hands them to RewriteEightBitField, which unfolds, encodes and folds again. A field
 * travels as a vector of lines without line ends, first line first. Nothing is kept between calls.
 */
#include "converters/mail/StoredHeaderFields.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "converters/mail/PSTPropertyHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/EncodedWords.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon::headerfields {

using DraveneStringUtilities::EncodeRFC2047Word;

bool StartsWithNoCase(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Looks no further than the first colon. "Subject : x" passes, since blanks may end the name;
// "From me 10:20" fails at the m, a character after a blank; ": x" fails because the name is
// empty.
bool IsHeaderLine(std::string_view line)
{
    bool afterBlank = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ':')
            return i > 0;
        if (c == ' ' || c == '\t')
            afterBlank = true;
        else if (afterBlank || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    }
    return false;
}

bool HasEightBit(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) >= 0x80)
                return true;
    return false;
}

bool IsEmptyField(const std::vector<std::string>& lines, std::string_view name)
{
    if (lines.empty())
        return false;
    const std::string& first = lines.front();
    const size_t colon = first.find(':');
    // For the name "From", the line "From : " has its colon at 5 and its first non-blank from
    // position 4 on also at 5, so it matches; "From-X:" stops at the hyphen and does not.
    if (colon == std::string::npos || colon < name.size() || !StartsWithNoCase(first, name) ||
        first.find_first_not_of(" \t", name.size()) != colon)
        return false;
    auto blank = [](std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; };
    return blank(std::string_view(first).substr(colon + 1)) &&
           std::all_of(lines.begin() + 1, lines.end(), [&](const std::string& line) { return blank(line); });
}

static bool IsAddressField(const std::string& name)
{
    static const char* const kNames[] = {"from",      "sender",        "reply-to",    "to",          "cc",
                                         "bcc",       "resent-from",   "resent-sender", "resent-to", "resent-cc",
                                         "resent-bcc", "disposition-notification-to"};
    // The lengths are compared first because StartsWithNoCase alone would take "Topic" for "to".
    for (const char* n : kNames)
        if (name.size() == std::char_traits<char>::length(n) && StartsWithNoCase(name, n))
            return true;
    return false;
}

static bool IsASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Folds a header line at the blanks between its words so that lines stay within 76 characters
// where the words allow it (an encoded word is at most 75).
static std::string Fold(const std::string& line, const char* eol)
{
    std::string out;
    size_t column = 0;
    size_t at = 0;
    while (at < line.size()) {
        // Searching from at + 1 passes over the blank that leads the word, so every step moves on.
        // That blank stays with its word and opens the continuation line: at column 70 a word of 6
        // bytes still fits, while one of 7 goes to a new line, where the column is then 7.
        size_t next = line.find(' ', at + 1);
        if (next == std::string::npos)
            next = line.size();
        const std::string_view word(line.data() + at, next - at);  // with its leading blank
        // Never between the field name and its first word: the value would begin with a blank.
        if (at > 0 && at != line.find(' ') && column + word.size() > 76) {
            out += eol;
            column = 0;
        }
        out += word;
        column += word.size();
        at = next;
    }
    return out + eol;
}

// A stored field holding 8-bit text (a server that sent raw UTF-8, or text the client stored
// decoded) cannot go out as it is: mailbox lists are written again with encoded names, any other
// value as encoded words. Continuation lines are unfolded first.
std::string RewriteEightBitField(const std::vector<std::string>& lines, const char* eol)
{
    std::string field;
    // Each continuation line keeps its leading blank, which becomes the gap between words once the
    // lines are joined. The field must hold a colon, which AppendStoredField checks before it
    // calls.
    for (const auto& line : lines)
        field += line;
    const size_t colon = field.find(':');
    std::string name = field.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    std::string value = field.substr(colon + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();

    std::string encoded;
    if (IsAddressField(name)) {
        for (const auto& [display, address] : ParseAddressList(value)) {
            std::string mailbox;
            DraveneStringUtilities::FormatNamedAddress(display, DraveneStringUtilities::WideToUTF8(address), mailbox);
            if (mailbox.empty())
                continue;
            if (!encoded.empty())
                encoded += ", ";
            encoded += mailbox;
        }
        // An address that is itself non-ASCII has no 7-bit mailbox form: the text is kept whole.
        if (!IsASCII(encoded))
            encoded.clear();
    }
    // Still empty for a field that is no address list, for a list that gave no mailbox and for one
    // just cleared: the whole value then goes out as encoded words.
    if (encoded.empty())
        EncodeRFC2047Word(DraveneStringUtilities::UTF8ToWide(value), false, encoded);
    return Fold(name + ": " + encoded, eol);
}

bool AppendStoredField(std::vector<std::string> lines, const char* eol, std::string& out,
                       const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    if (lines.empty())
        return true;
    // The colon's position is the length of the name, counting any blanks before the colon.
    const size_t colon = lines.front().find(':');
    if (colon == std::string::npos || colon > kMaxFieldNameBytes) {
        const size_t length = colon == std::string::npos ? lines.front().size() : colon;
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MIME : a stored header field with a name of %zu bytes was left out\n",
               length);
        if (logger) {
            const std::string digits = std::to_string(length);
            logger->Log(u"[Info] A header field of the message with a name of " + std::u16string(digits.begin(), digits.end()) +
                            u" bytes was left out: no mail reader takes a field name that long",
                        true, true);
        }
        return false;
    }
    // The cast to unsigned matters: in a signed char the bytes of UTF-8 text are negative, would
    // compare below 0x20 and be blanked.
    for (auto& line : lines)
        for (char& c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                c = ' ';
    // One 8-bit byte in any line rewrites the whole field, since the encoding works on the
    // unfolded value.
    if (HasEightBit(lines)) {
        out += RewriteEightBitField(lines, eol);
        return true;
    }
    for (const auto& line : lines)
        out.append(line).append(eol);
    return true;
}

}  // namespace DraveneMIMEEngineCommon::headerfields
