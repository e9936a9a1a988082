// The decoded content of a leaf part, as bytes or as UTF-8 text.
#pragma once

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

// The decoded bytes without conversion; `charset` receives the charset parameter when the part
// has one and is left alone otherwise.
std::string GetPartContentAndCharset(GMimePart* part, std::string& charset);

}  // namespace DraveneMIMEEngineCommon
