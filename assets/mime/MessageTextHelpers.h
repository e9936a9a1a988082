// Small text utilities of the mail readers: the mbox file test, a CR/LF line reader, and the
// header block of a message as a window.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// True for an empty file or one that begins with "From "; false when it cannot be read.
bool IsMBOXFile(const std::u16string& path);

// The next line without its end (LF, CR or CR LF); false when not one byte could be read.
bool ReadLineCRLF(std::istream& input, std::vector<uint8_t>& line);

// A window from offset 0 to just after the first empty line (the header block and that blank
// line), with the source rewound; the source itself when there is no empty line; null for null.
std::shared_ptr<DVDataReadable> GetMessageHeaderStream(const std::shared_ptr<DVDataReadable>& source);

}  // namespace DraveneMIMEEngineCommon
