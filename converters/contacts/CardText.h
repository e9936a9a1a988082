// The value forms every vCard and iCalendar writer of the converters shares, so that text from an
// item never starts a content line of its own, breaks a parameter, or splits a list value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/VCardText.h"

namespace DraveneMIMEEngineCommon {

// A parameter value, to be written between double quotes: CR, LF and the other control
// characters are dropped and each DQUOTE becomes a single quote (parameter values cannot escape).
std::string CardParameterValue(std::string_view utf8);
// The same value appended to `out`.
void AppendCardParameterValue(std::string& out, std::string_view utf8);

// A TEXT value (or one component of a structured value): backslash, comma, semicolon and line
// breaks escaped, folded so that no line is longer than 75 octets.
std::string CardTextValue(std::string_view utf8);
// The same value appended to `out`.
void AppendCardTextValue(std::string& out, std::string_view utf8);
// The same for a writer of many pieces, in line: a card or an event writes most of its values
// through it.
inline void AppendCardTextValue(DraveneStringUtilities::TextWriter& out, std::string_view utf8)
{
    DraveneStringUtilities::AppendFoldedText(out, utf8);
}
// The value of a wide text, as CardTextValue gives it for the text's UTF-8 form, appended to `out`.
void AppendCardTextValue(std::string& out, const std::u16string& text);

// A list value such as CATEGORIES: each entry escaped (a comma inside an entry stays part of it),
// plain commas between entries, a fold after each comma.
std::string CardTextList(const std::vector<std::string>& entries);
// The same list appended to `out`.
void AppendCardTextList(std::string& out, const std::vector<std::string>& entries);
void AppendCardTextList(std::string& out, std::span<const std::string_view> entries);
void AppendCardTextList(DraveneStringUtilities::TextWriter& out, const std::vector<std::string>& entries);
void AppendCardTextList(DraveneStringUtilities::TextWriter& out, std::span<const std::string_view> entries);

// Base64 data as continuation lines: pieces of 72 characters, each after CR LF and one space.
void AppendBase64Lines(std::string_view base64, std::string& out);

// A UID that stays the same for one item: UUID-shaped text made from the item's own id, so that
// converting an item again gives the same card or event. A new random one when `itemId` is empty.
std::string CardStableUID(std::string_view itemId);
// The UID of the item id `itemId` followed by `suffix` (as CardStableUID of the two joined),
// appended to `out`.
void AppendCardStableUID(std::string& out, std::string_view itemId, std::string_view suffix = {});
void AppendCardStableUID(DraveneStringUtilities::TextWriter& out, std::string_view itemId,
                         std::string_view suffix = {});

// 128 bits as UUID-shaped text: "hhhhhhhh-hhhh-hhhh-llll-llllllllllll", lower-case.
std::string CardUUIDText(uint64_t high, uint64_t low);
// The same text appended to `out`.
void AppendCardUUIDText(std::string& out, uint64_t high, uint64_t low);
void AppendCardUUIDText(DraveneStringUtilities::TextWriter& out, uint64_t high, uint64_t low);

// The vCard gender for the stored code: 1 "F", 2 "M", anything else nothing.
const char* CardGenderText(int code);

// iCalendar PRIORITY for the three importances of mail and calendar items.
enum class CardImportance { Low, Normal, High };
int CardPriority(CardImportance importance);

}  // namespace DraveneMIMEEngineCommon
