// The text handed to an FTS MATCH for a typed value. A value that the full-text query syntax
// accepts goes as typed, so "a OR b" and "invoice*" keep their meaning; any other value (a stray
// quote or parenthesis, a bare AND/OR/NOT/NEAR) would fail the whole statement, so it is sought
// as words instead: each word becomes a quoted phrase. Quotes separate words (FTS phrases cannot
// hold one; a doubled quote would be an empty phrase, which matches nothing).
// Shared by every statement that puts user text into MATCH.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// True when SQLite's full-text parser accepts the UTF-8 value as a MATCH expression.
bool IsWellFormedFullTextQuery(const std::string& value);

// Every word (separated by blanks, control characters and quotes) as a quoted phrase: a"b c gives
// "a" "b" "c"; with wholePhrase the whole value as one phrase, its separators made blanks. With
// barePrefixWords a word of letters and digits ending in one "*" stays bare, a prefix search.
// Always well-formed; "" (an empty phrase, which matches nothing) when the value holds no word.
std::u16string QuoteFullTextPhrases(const std::u16string& value, bool wholePhrase = false,
                                    bool barePrefixWords = false);

// The value itself when well-formed, else QuoteFullTextPhrases (value).
std::u16string FullTextMatchValue(const std::u16string& value);

}  // namespace DraveneMIMEEngineCommon
