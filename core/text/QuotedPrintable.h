// Quoted-printable for body text that must come out as one logical line: line feeds are
// escaped as "=0D=0A" and carriage returns dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace DraveneStringUtilities {

// Appends the encoding of `text` to `out`. No output line is longer than 76 characters
// including its soft-break '='.
void QuotedPrintableEncode(std::string_view text, std::string& out);

// The same encoding, written to a stream.
void WriteQuotedPrintable(std::string_view text, std::ostream& out);

// The same encoding, handed to `piece` in pieces of up to 8 KiB as it is made.
void EncodeQuotedPrintable(std::string_view text, const std::function<void(const char*, size_t)>& piece);

}  // namespace DraveneStringUtilities
