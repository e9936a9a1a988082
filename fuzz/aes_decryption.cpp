// Outside bytes through the AES decryption filter: any length, any read size, exactly
// max(0, n - 12) bytes out. The first byte picks the read size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "streams/AESFilters.h"
#include "streams/ContainerData.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const DVAESKey key = DeriveKeyFromPassword("fuzz");
    const size_t piece = 1 + (data[0] % 40);
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    const size_t expected = bytes->size() > 12 ? bytes->size() - 12 : 0;
    auto filter = MakeAESDecryptionFilter(std::make_shared<DVByteVectorData>(bytes), key);
    auto handle = LockDataStream(filter);
    std::vector<uint8_t> out(piece);
    size_t total = 0;
    uint64_t got;
    while ((got = handle->Read_UnLocked(out.data(), piece)) > 0)
        total += got;
    if (total != expected)
        std::abort();
    return 0;
}
