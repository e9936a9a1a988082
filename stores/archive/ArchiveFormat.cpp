#include "stores/archive/ArchiveFormat.h"

#include "core/text/CRC32.h"

namespace ArchivedStorage {

uint32_t DataCrc(const void* bytes, uint64_t size)
{
    return DraveneStringUtilities::CRC32Update(0, bytes, static_cast<size_t>(size));
}

uint32_t BlockCrc(const void* block, uint64_t size)
{
    if (size <= sizeof(BlockPrefix))
        return DataCrc(nullptr, 0);
    return DataCrc(static_cast<const uint8_t*>(block) + sizeof(BlockPrefix), size - sizeof(BlockPrefix));
}

void SealBlock(void* block, uint16_t type, uint64_t size)
{
    BlockPrefix prefix;
    prefix.Type = type;
    prefix.LengthWords = static_cast<uint16_t>(size / 4);
    prefix.Crc = BlockCrc(block, size);
    std::memcpy(block, &prefix, sizeof(prefix));
}

bool BlockIsIntact(const void* block, uint16_t type, uint64_t size)
{
    BlockPrefix prefix;
    std::memcpy(&prefix, block, sizeof(prefix));
    return prefix.Type == type && uint64_t(prefix.LengthWords) * 4 == size && prefix.Crc == BlockCrc(block, size);
}

uint64_t ArchiveHeaderSize(uint16_t version)
{
    return version == 1 ? kLegacyArchiveHeaderSize : sizeof(ArchiveHeader);
}

uint64_t ContentHeaderSize(uint16_t version)
{
    return version == 1 ? kLegacyContentHeaderSize : sizeof(ContentHeader);
}

std::string UUIDText(const uint8_t* bytes)
{
    // Formatted by hand: the purge and the scans name every item's address this way.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(36, '-');
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            ++at;
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string AddressText(const ArchiveItemAddress& address)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &address, sizeof(bytes));
    return UUIDText(bytes);
}

}  // namespace ArchivedStorage
