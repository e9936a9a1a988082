// Listing lines from any server: a parsed entry's name and id lie within the line, and the line
// is parsed the same way twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cloud/ftp/FTPListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the line is caught by the sanitizer.
    std::vector<char> line(data, data + size);
    const int32_t length = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
    DraveneMIMEEngineCommon::FTPListLineEntry entry;
    const int parsed = DraveneMIMEEngineCommon::ParseFTPListLine(&entry, line.data(), length);
    if (parsed != 0 && parsed != 1)
        std::abort();
    if (parsed == 1) {
        const char* begin = line.data();
        const char* end = begin + length;
        if (entry.nameLength < 0 || entry.name < begin || entry.name + entry.nameLength > end)
            std::abort();
        if (entry.idKind == 1 && (entry.idLength < 0 || entry.id < begin || entry.id + entry.idLength > end))
            std::abort();
    }
    DraveneMIMEEngineCommon::FTPListLineEntry again;
    if (DraveneMIMEEngineCommon::ParseFTPListLine(&again, line.data(), length) != parsed)
        std::abort();
    return 0;
}
