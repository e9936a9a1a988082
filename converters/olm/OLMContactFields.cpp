/*
 * Turns a contact's dates, extra fields and custom phones into text. The date overloads share one
 * formatter, so a date reads the same wherever it is written. The contact's UTF-8 is widened piece
 * by piece into UTF-16 lines, and a caller passes the result of OverflowLines to BodyText, which
 * sets it below the notes.
 */
#include "converters/olm/OLMContactFields.h"

#include <cstdio>
#include <cstring>

#include "core/text/StringConversions.h"
#include "core/text/TextWriter.h"
#include "core/time/BasicDateTime.h"

namespace DraveneMIMEEngineCommon::olmcontact {

namespace {

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// Text of blanks alone comes out empty: the first loop runs up to the end, and the second then has
// nothing to take.
std::u16string Trimmed(const std::u16string& text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

std::string DateText(int64_t seconds)
{
    std::string text;
    AppendDateText(text, seconds);
    return text;
}

namespace {

constexpr size_t kDateTextLength = 10;

// Fills exactly ten characters at `to` and adds no terminator, so callers must pass the length on.
// For 0 seconds the digits 19700101 become 1970-01-01.
void WriteDateText(char* to, int64_t seconds)
{
    // The digits of the basic form, which writes them two at a time, with the hyphens between.
    char basic[Utilities::kBasicDateLength];
    Utilities::WriteBasicDateTime(basic, seconds, true);
    const char text[] = {basic[0], basic[1], basic[2], basic[3], '-', basic[4], basic[5], '-', basic[6], basic[7]};
    static_assert(sizeof text == kDateTextLength);
    std::memcpy(to, text, sizeof text);
}

}  // namespace

void AppendDateText(std::string& out, int64_t seconds)
{
    char text[kDateTextLength];
    WriteDateText(text, seconds);
    out.append(text, sizeof text);
}

void AppendDateText(DraveneStringUtilities::TextWriter& out, int64_t seconds)
{
    WriteDateText(out.Extend(kDateTextLength), seconds);
}

std::u16string OverflowLines(OLMContact& contact)
{
    std::u16string lines;
    for (const auto& [label, text] : contact.GetExtraFieldsText())
        lines += Wide(label) + u" : " + Wide(text) + u"\r\n";
    for (const auto& [label, date] : contact.GetCustomDates())
        lines += Wide(label) + u" : " + Wide(DateText(date)) + u"\r\n";
    int number = 0;
    for (const auto& phone : contact.GetCustomPhones()) {
        // The longest label takes 34 bytes: 20 of text, ten digits, " : " and the terminator.
        char label[48];
        std::snprintf(label, sizeof label, "Custom Phone Number %d : ", ++number);
        lines += Wide(label) + Wide(phone) + u"\r\n";
    }
    return lines;
}

std::u16string BodyText(OLMContact& contact, const std::u16string& overflow)
{
    std::u16string body = Wide(contact.GetNotesPlain());
    // With empty notes the body still begins with the line break and the separator.
    if (!overflow.empty())
        body += u"\r\n---------------------------\r\n" + overflow;
    return body;
}

void EntryIdNameAndAddress(const std::u16string& displayName, const std::u16string& address, std::u16string& name,
                           std::u16string& trimmedAddress)
{
    trimmedAddress = Trimmed(address);
    name = Trimmed(displayName);
    // Tested after trimming, so a name of blanks also takes the address; with both blank, both
    // stay empty.
    if (name.empty())
        name = trimmedAddress;
}

}  // namespace DraveneMIMEEngineCommon::olmcontact
