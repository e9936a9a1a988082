// The decoded content of a leaf part, as bytes or as UTF-8 text.
#pragma once

#include <optional>
#include <string>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// A new stream reference over the content with its transfer encoding removed; null when the
// part has no content.
GMimeStream* GetPartContentStream(GMimePart* part);

// The content as UTF-8 text, converted from the part's charset. A part without a charset, or
// with one that cannot be converted, is taken as UTF-8 when its bytes are valid UTF-8 and as
// windows-1252 otherwise. With `crlf` bare line feeds become CR LF. "" without content.
std::string GetPartTextUTF8(GMimePart* part, bool crlf);

// What GetPartTextUTF8 read a text as whose part names a charset no converter knows.
struct CharsetGuess {
    std::string label;   // the charset the part names
    std::string readAs;  // "UTF-16BE", "UTF-16LE", "UTF-8" or "windows-1252"
};
// The same; `guess` is set when the part named a charset that could not be used, so that the
// caller can say which text may not read as it was written. Text of NUL-interleaved bytes (or
// with a byte-order mark) is read as UTF-16 then: a label a client made up most often hides that.
std::string GetPartTextUTF8(GMimePart* part, bool crlf, std::optional<CharsetGuess>& guess);

// At most `limit` bytes of the same text, ending on a whole character, read block by block: a
// content whose text is longer is never held whole, and `cut` says that text was left out. A
// content whose encoded form or text is within the limit gives the whole text as above (a
// charset's conversion can make that a little longer than the limit).
std::string GetPartTextUTF8Prefix(GMimePart* part, size_t limit, bool& cut);

// The decoded bytes without conversion; `charset` receives the charset parameter when the part
// has one and is left alone otherwise.
std::string GetPartContentAndCharset(GMimePart* part, std::string& charset);

}  // namespace DraveneMIMEEngineCommon
