// File names made from item subjects, contact names and attachment names.
#pragma once

#include <cstdint>
#include <string>

namespace Utilities {

// Printable ASCII only (other scripts transliterated to Latin), safe on any file system, at most
// 64 characters; with a time value above 0 the local date and time
// ("2015-01-05 16-04-05 ") go in front. A name that is only white space gives an empty string.
std::u16string MakeSafeFileName(std::u16string name, int64_t time);

// Makes `name` safe in place, keeping non-ASCII letters: control characters and
// " * / : < > ? \ | become `replacement`, the bidirectional controls (which make a name show
// another) are dropped; an empty name, "." or ".." becomes the replacement
// character; the name is cut at a character boundary, keeping a short extension, to 224 UTF-16
// units and 255 UTF-8 bytes. A replacement that is itself unsafe is taken as '_'.
void SanitizeFileName(std::u16string& name, char16_t replacement);

}  // namespace Utilities
