// The form in which message subjects and texts go into the full-text index, and in which typed
// values are sought in it. The ICU tokenizer keeps a dotted run ("binutils.tar.bz2",
// "timo.sirainen") as one token and makes every punctuation mark a token of its own, so a word
// inside such a run could not be found, and a phrase failed at a quote or a full stop between its
// words. Both sides therefore see the text with punctuation, symbols and control characters made
// blanks, keeping only what holds one word together as the tokenizer and common mail indexers
// read it: an apostrophe or middle dot between two letters ("don't") and a full stop, comma,
// semicolon or apostrophe between two digits ("2.6.32", "1,000"); "_" stays a word character.
// The tokenizer still does the word breaking and case folding.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// The index form of UTF-8 text. Bytes that are not UTF-8 pass unchanged.
std::string FullTextIndexWords(const std::string& utf8);
std::u16string FullTextIndexWords(const std::u16string& text);

// A typed full-text value in the index form, its query syntax kept: quotes, parentheses, a
// trailing "*" and NEAR/n stay (the full-text parser's enhanced syntax has no "-" operator, so a
// "-" goes like other punctuation); a blank-free run that falls apart into several
// words outside a quoted phrase becomes a phrase of them ("timo.sirainen@iki.fi" gives
// "timo sirainen iki fi" in quotes), or, sought by prefix, its words each required
// ("binutils.ta*" gives binutils ta*); a run of punctuation alone goes. Empty when no word is left.
std::u16string FullTextQueryWords(const std::u16string& value);

// The MATCH value that seeks a typed value (with wholePhrase: as one phrase) in the subjects and
// texts. Those indexed in the word form are sought by the value's words; those indexed before (a
// message body cannot be indexed again without its message) still hold the tokenizer's own runs,
// so a value whose word form differs is sought both ways: "(typed) OR (words)".
std::u16string FullTextSearchValue(const std::u16string& value, bool wholePhrase);

}  // namespace DraveneMIMEEngineCommon
