// Reading the text of a vCard or iCalendar file, and the line rewriting both items share.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// Reads the whole file read-only. False (and `bytes` empty) when the file cannot be opened or
// read: a file we may not read must not pass for an empty item.
bool ReadCardFile(const std::u16string& path, std::string& bytes);

// Every line of `text` (ended by LF, CR or CR LF) followed by CR LF.
std::string WithCRLFLineEnds(const std::string& text);

// The last element of a system path ("." when the path ends with a separator).
std::u16string FileNameOfPath(const std::u16string& path);

}  // namespace DraveneMIMEEngineCommon
