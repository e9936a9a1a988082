// A "folderCache.json" of outside bytes: parsed (or refused with an exception, also when nested
// too deep for the recursive parser) and every record's display name worked out.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sources/thunderbird/discovery/FolderCache.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        for (const auto& record : ParseFolderCacheJSON(std::string(reinterpret_cast<const char*>(data), size)))
            (void)FolderCacheDisplayName(record);
    } catch (const std::runtime_error&) {
    }
    (void)ReadFolderCacheNumber(std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16));
    return 0;
}
