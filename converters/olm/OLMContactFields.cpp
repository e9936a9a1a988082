#include "converters/olm/OLMContactFields.h"

#include <algorithm>
#include <cstdio>

#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"

namespace DraveneMIMEEngineCommon::olmcontact {

namespace {

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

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
    const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    // Digit by digit: a card writes several dates, and a formatted print is slow.
    std::string text(10, '-');
    const auto put = [&text](int64_t value, size_t at, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10)
            text[at + static_cast<size_t>(k)] = static_cast<char>('0' + value % 10);
    };
    put(std::clamp<int64_t>(date.year, 0, 9999), 0, 4);
    put(date.month, 5, 2);
    put(date.day, 8, 2);
    return text;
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
        char label[48];
        std::snprintf(label, sizeof label, "Custom Phone Number %d : ", ++number);
        lines += Wide(label) + Wide(phone) + u"\r\n";
    }
    return lines;
}

std::u16string BodyText(OLMContact& contact, const std::u16string& overflow)
{
    std::u16string body = Wide(contact.GetNotesPlain());
    if (!overflow.empty())
        body += u"\r\n---------------------------\r\n" + overflow;
    return body;
}

void EntryIdNameAndAddress(const std::u16string& displayName, const std::u16string& address, std::u16string& name,
                           std::u16string& trimmedAddress)
{
    trimmedAddress = Trimmed(address);
    name = Trimmed(displayName);
    if (name.empty())
        name = trimmedAddress;
}

}  // namespace DraveneMIMEEngineCommon::olmcontact
