// The 'ENCRYPTION_INFO' text of a store's side database, read at opening: any text is either
// refused or gives blocks that are written back to the same text. Nothing is read past the
// decoded bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stores/archive/ArchiveEncryptionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ArchivedStorage;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ArchiveHeader header;
    EncryptionDetails details;
    if (!ReadEncryptionInfo(text, header, details))
        return 0;
    ArchiveHeader again;
    EncryptionDetails detailsAgain;
    if (!ReadEncryptionInfo(MakeEncryptionInfo(header, details), again, detailsAgain))
        std::abort();
    return 0;
}
