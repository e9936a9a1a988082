// The local file-system questions and the file names of the vCard, iCalendar and text-note
// folders, on the system's backslash paths. None of them throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DraveneMIMEEngineCommon::CardFolderFiles {

struct Entry {
    std::u16string path;
    std::u16string name;
    // The entry itself, links not followed.
    bool isDirectory = false;
    bool isLink = false;
};

// The entries of a directory in the order the file system gives them; as many as could be read.
std::vector<Entry> ListDirectory(const std::u16string& path);

// Following links; false for what cannot be examined.
bool IsRegularFile(const std::u16string& path);
bool Exists(const std::u16string& path);

std::u16string Join(const std::u16string& folder, std::u16string_view name);

// One safe file-name element made of `stem` and `suffix` (kept whole): the stem reduced with
// SanitizeFileName (non-ASCII letters kept, separators and ".", ".." replaced), never starting
// with "." (a hidden file would not be listed again), and cut so that the whole fits one element.
std::u16string SafeFileName(std::u16string stem, std::u16string_view suffix);

std::u16string Decimal(uint64_t value);

// Appends all bytes to the file, creating it when missing; false when it cannot be opened or
// written.
bool AppendToFile(const std::u16string& path, std::string_view bytes);

// The file's size, or -1 when it is not a readable regular file.
int64_t FileSize(const std::u16string& path);

// True when the file's last bytes are `tail`; those bytes are then cut off the file.
bool CutTail(const std::u16string& path, std::string_view tail);

}  // namespace DraveneMIMEEngineCommon::CardFolderFiles
