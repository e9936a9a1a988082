// The few local file-system questions that filling in partial Apple Mail messages asks, on the
// system's backslash paths. Kept small so it can move onto the shared file-system operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon::LocalFiles {

struct Entry {
    std::u16string name;
    std::u16string path;
    bool isFolder = false;
    bool isFile = false;
    uint64_t size = 0;
};

std::u16string Join(const std::u16string& folder, const std::u16string& name);
std::u16string Parent(const std::u16string& path);

// Never throw: a missing or unreadable path is simply not a file or folder.
bool IsRegularFile(const std::u16string& path, uint64_t* size = nullptr);
bool IsFolder(const std::u16string& path);

// The entries of a folder in name order, so "the first entry" is the same on every file system.
std::vector<Entry> ListFolder(const std::u16string& path);

// A new folder under the system's temporary folder named by 16 random hexadecimal digits in four
// groups; "" when it cannot be made.
std::u16string MakeWorkFolder();
void RemoveAll(const std::u16string& path);

// Opens for binary reading with others allowed to read and write; null on failure.
FILE* OpenForReading(const std::u16string& path);
// When an open file's content last changed, seconds since 1970; 0 when it cannot be told.
int64_t ModificationTime(FILE* file);

// The host form of a path, for libraries that open files by name.
std::string HostPath(const std::u16string& path);

}  // namespace DraveneMIMEEngineCommon::LocalFiles
