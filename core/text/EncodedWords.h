// RFC 2047 encoded words for header texts that cannot go out as they are.
#pragma once

#include <string>

namespace DraveneStringUtilities {

// Replaces `text` by "=?utf-8?B?...?=" words when it holds a byte above 0x7F or a control
// character other than tab (CR and LF above all: they would start a new header line). Each word is
// at most 75 characters and ends on a character boundary; words are separated by a space. True
// when the text was left unchanged.
bool EncodeRFC2047IfNeeded(std::string& text);

// Appends `text` as plain UTF-8 (between double quotes, with '"' and '\' escaped, when `quote` is
// set) and returns true, or as encoded words (split as above) when it holds non-ASCII or control
// characters and returns false. An empty text empties `out` and returns true.
bool EncodeRFC2047Word(const std::u16string& text, bool quote, std::string& out);

// The same text, returned.
inline std::string RFC2047Word(const std::u16string& text, bool quote)
{
    std::string out;
    EncodeRFC2047Word(text, quote, out);
    return out;
}

}  // namespace DraveneStringUtilities
