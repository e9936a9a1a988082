/*
 * Packs an archive header and its encryption details into one fixed-length Base64 text and unpacks
 * it again. Writing gives both blocks a fresh length and checksum, and reading hands the blocks
 * out only once those prefixes check out. Both directions copy the structs byte for byte, header
 * first, so a changed struct layout makes stored texts unreadable.
 */
#include "stores/archive/ArchiveEncryptionInfo.h"

#include <cstring>
#include <vector>

#include "core/text/Base64.h"

namespace ArchivedStorage {

static_assert(sizeof(ArchiveHeader) + sizeof(EncryptionDetails) == kEncryptionInfoLength);

namespace {

// The length is counted in 4-byte words, so `size` must be a multiple of 4: the 56-byte header
// gets 14, the 352-byte details get 88.
void SetLengthAndCrc(void* block, uint64_t size)
{
    auto* prefix = static_cast<BlockPrefix*>(block);
    prefix->LengthWords = static_cast<uint16_t>(size / 4);
    prefix->Crc = BlockCrc(block, size);
}

}  // namespace

std::string MakeEncryptionInfo(const ArchiveHeader& header, const EncryptionDetails& details)
{
    ArchiveHeader storedHeader = header;
    EncryptionDetails storedDetails;
    if (header.Encryption != 0)
        storedDetails = details;
    else
        storedDetails.Prefix.Type = EncryptionDetailsBlock;
    SetLengthAndCrc(&storedHeader, sizeof(storedHeader));
    SetLengthAndCrc(&storedDetails, sizeof(storedDetails));
    std::vector<uint8_t> bytes(kEncryptionInfoLength);
    std::memcpy(bytes.data(), &storedHeader, sizeof(storedHeader));
    std::memcpy(bytes.data() + sizeof(storedHeader), &storedDetails, sizeof(storedDetails));
    return DraveneStringUtilities::Base64Encode(bytes.data(), bytes.size());
}

bool ReadEncryptionInfo(const std::string& text, ArchiveHeader& header, EncryptionDetails& details)
{
    // A stored text far longer than 408 bytes need is not decoded at all.
    if (text.empty() || text.size() > 2 * kEncryptionInfoLength)
        return false;
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), bytes);
    // 408 bytes make 544 Base64 characters, well under the 816 let through above; the exact size
    // is what keeps both copies below inside the buffer.
    if (bytes.size() != kEncryptionInfoLength)
        return false;
    ArchiveHeader readHeader;
    EncryptionDetails readDetails;
    std::memcpy(&readHeader, bytes.data(), sizeof(readHeader));
    std::memcpy(&readDetails, bytes.data() + sizeof(readHeader), sizeof(readDetails));
    if (!BlockIsIntact(&readHeader, ArchiveHeaderBlock, sizeof(readHeader)))
        return false;
    // Details of an unencrypted archive are handed out unchecked. The output arguments are
    // assigned only after the last check, so a failed read leaves them as they were.
    if (readHeader.Encryption != 0 && !BlockIsIntact(&readDetails, EncryptionDetailsBlock, sizeof(readDetails)))
        return false;
    header = readHeader;
    details = readDetails;
    return true;
}

}  // namespace ArchivedStorage
