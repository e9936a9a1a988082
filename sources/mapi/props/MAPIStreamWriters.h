// Copies of MAPI streams into 8-bit output streams: raw bytes, base64 lines, text in a code page,
// vCard and iCalendar values, and mbox text with "From " quoting. Each writer rewinds the MAPI
// stream first and writes nothing when that fails; it stops quietly at the first failed or empty
// read, keeping what it wrote. Text is carried between read blocks whole: a character, a surrogate
// pair or a code unit that a block cuts in two is converted with the next block.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

void IStreamWriteRaw(IStream* stream, std::ostream& out);
// Base64 in 57-byte pieces (76-character lines), `separator` after every full piece.
void IStreamWriteBase64(IStream* stream, std::ostream& out, const std::string& separator);
// UTF-16 text in the Windows code page; nothing for a code page the program does not know.
void IStreamWriteUnicodeAsCodePage(IStream* stream, std::ostream& out, int32_t codePage);
// UTF-16 text as a UTF-8 vCard or iCalendar value: line breaks as "\n", a backslash before ',',
// ';' and '\', folded with "\r\n " before a character so that no line holds more than 75 bytes
// (escapes included, the continuation's space not).
void IStreamWriteUnicodeAsUTF8(IStream* stream, std::ostream& out);
// 8-bit text with every line break as "\n" and one more '>' before a line that begins with any
// number of '>' and "From "; a line break that ends the text is not written.
void IStreamWriteTextEscapingFrom(IStream* stream, std::ostream& out);
// UTF-16 text in the code page, then as IStreamWriteTextEscapingFrom.
void IStreamWriteUnicodeEscapingFrom(IStream* stream, std::ostream& out, int32_t codePage);

// Base64 of bytes in memory, `separator` between 57-byte pieces only. Nothing for a length of 0
// or less.
void WriteBase64Lines(const void* bytes, int32_t length, std::ostream& out, const std::string& separator);

}  // namespace DraveneMIMEEngineCommon
