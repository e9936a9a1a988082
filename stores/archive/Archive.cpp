/*
 * Opens an archive from a stream, or prepares a new one in memory, and leaves the header, key,
 * trailer and index ready for the other operations. The constructor takes the stream's lock, then
 * picks CreateNew or OpenExisting by the stream's size. Blocks are accepted only after their type,
 * length and CRC match. A bad header or key throws, while a bad trailer or index leads to
 * RecoveryScan, so damage at the end of the file does not stop the opening. ReadArchiveHeader
 * applies the same header checks without building an Archive.
 */
#include "stores/archive/Archive.h"

#include <ctime>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "core/time/EpochConversions.h"
#include "streams/AESFilters.h"
#include "streams/LockedData.h"
#include "stores/archive/ArchiveReadWindow.h"
#include "stores/archive/ArchiveStreams.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr char kCorruptArchive[] = "Corrupt or unsupported archive version";
constexpr char kBadEncryptionDetails[] = "Archive::Archive - Unable to read EncryptionDetails for encrypted archive.";
constexpr char kInvalidKey[] = "Archive::Archive - Invalid key for encrypted archive.";

// Reads the header at offset 0 of a locked stream; false for anything that is not an archive
// header of a version this reader knows.
bool ReadHeaderBlock(DVDataReadable& file, ArchiveHeader& header)
{
    header = ArchiveHeader();
    if (!SeekTo(file, 0) || !ReadExact(file, &header, sizeof(BlockPrefix)))
        return false;
    if (header.Prefix.Type != ArchiveHeaderBlock)
        return false;
    // The length field counts 4-byte words. Only the two known sizes pass, so the second read
    // cannot run past the end of the struct.
    const uint64_t size = uint64_t(header.Prefix.LengthWords) * 4;
    if (size != kLegacyArchiveHeaderSize && size != sizeof(ArchiveHeader))
        return false;
    if (!ReadExact(file, reinterpret_cast<uint8_t*>(&header) + sizeof(BlockPrefix), size - sizeof(BlockPrefix)))
        return false;
    // The CRC covers the stored size, so a header of the shorter form is checked over its own
    // bytes and not over the whole struct.
    if (header.Prefix.Crc != BlockCrc(&header, size))
        return false;
    // A version-1 header has no collection identifier: the bytes stay zero.
    return header.Version <= kCurrentArchiveVersion;
}

// The encryption details straight after the header; false when missing, short or damaged.
bool ReadEncryptionBlock(DVDataReadable& file, EncryptionDetails& details)
{
    // Reads from the current position without seeking, so it must follow ReadHeaderBlock directly:
    // that call leaves the stream just behind a header of either size.
    details = EncryptionDetails();
    if (!ReadExact(file, &details, sizeof(BlockPrefix)) || details.Prefix.Type != EncryptionDetailsBlock)
        return false;
    if (uint64_t(details.Prefix.LengthWords) * 4 != sizeof(EncryptionDetails))
        return false;
    if (!ReadExact(file, reinterpret_cast<uint8_t*>(&details) + sizeof(BlockPrefix),
                   sizeof(EncryptionDetails) - sizeof(BlockPrefix)))
        return false;
    return details.Prefix.Crc == BlockCrc(&details, sizeof(details));
}

}  // namespace

uint32_t ArchiveNow()
{
    // Minutes fit into 32 bits with room to spare: the start of 1970 lies 11,644,473,600 seconds
    // after the start of 1601, which is 194,074,560 minutes.
    return static_cast<uint32_t>(Utilities::UnixToMinutesSince1601(static_cast<int64_t>(std::time(nullptr))));
}

Archive::Archive(std::shared_ptr<DVDataReadable> stream, uint16_t itemType, uint64_t archiveId,
                 const UUIDBytes& storeUUID, const UUIDBytes& collectionUUID, DVAESKey storeKey,
                 const uint8_t* wrappedStoreKey, int32_t contentFormat)
    : stream_(std::move(stream)), contentFormat_(contentFormat)
{
    // A null stream raises the same text as a damaged header, so callers cannot tell the two
    // apart.
    if (!stream_)
        throw std::runtime_error(kCorruptArchive);
    auto file = LockDataStream(stream_);
    // The opening reads many small blocks (a version-1 index walks every item's chain): the file
    // stays open for all of them instead of being opened for each.
    struct OpeningHold {
        DVHoldable* holdable;
        // Runs on a throw as well. The hold is declared after the lock and so destroyed before it,
        // which keeps this unlocked-style call under the lock.
        ~OpeningHold()
        {
            if (holdable)
                holdable->ReleaseHold_UnLocked();
        }
    } hold {dynamic_cast<DVHoldable*>(stream_.get())};
    if (hold.holdable)
        hold.holdable->HoldOpen_UnLocked();
    // Anything longer than kEmptyArchiveSize must carry a readable header; it is never overwritten
    // with a new archive here.
    if (file->GetSize_UnLocked() <= kEmptyArchiveSize)
        CreateNew(itemType, archiveId, storeUUID, collectionUUID, storeKey, wrappedStoreKey);
    else
        OpenExisting(*file, storeKey);
}

void Archive::HoldFileOpen()
{
    // A stream that is no DVHoldable is left alone. The lock ends with this block, but the hold
    // lasts until ReleaseFileHold.
    if (auto* holdable = dynamic_cast<DVHoldable*>(stream_.get())) {
        auto file = LockDataStream(stream_);
        holdable->HoldOpen_UnLocked();
    }
}

void Archive::ReleaseFileHold()
{
    if (auto* holdable = dynamic_cast<DVHoldable*>(stream_.get())) {
        auto file = LockDataStream(stream_);
        holdable->ReleaseHold_UnLocked();
    }
}

Archive::~Archive()
{
    // The result is dropped, so a caller that must know whether the index reached the file calls
    // FlushIndex before letting go of the archive.
    FlushIndex();
}

void Archive::OpenExisting(DVDataReadable& file, const DVAESKey& storeKey)
{
    if (!ReadHeaderBlock(file, header_))
        throw std::runtime_error(kCorruptArchive);
    // Older versions are never written: their many small block reads may come from one window.
    if (header_.Version < kCurrentArchiveVersion) {
        if (auto* window = dynamic_cast<ArchiveReadWindow*>(stream_.get()))
            window->UseWindow_UnLocked();
    }
    // The key is settled before the trailer and index are read, so a wrong store key ends the
    // opening and never starts a recovery scan.
    if (header_.Encryption != 0) {
        if (!ReadEncryptionBlock(file, encryption_))
            throw std::runtime_error(kBadEncryptionDetails);
        archiveKey_ = UnwrapArchiveKey(encryption_, storeKey);
        if (!archiveKey_)
            throw std::runtime_error(kInvalidKey);
    }
    const uint64_t fileSize = file.GetSize_UnLocked();
    ArchiveTrailer stored;
    // The order of the tests matters: the size is compared first because the unsigned subtraction
    // after it would wrap for a file shorter than a trailer.
    bool valid = fileSize >= sizeof(ArchiveTrailer) && fileSize - sizeof(ArchiveTrailer) > kEmptyArchiveSize &&
                 SeekTo(file, fileSize - sizeof(ArchiveTrailer)) && ReadExact(file, &stored, sizeof(stored)) &&
                 BlockIsIntact(&stored, ArchiveTrailerBlock, sizeof(stored));
    // Set before the index is read, because both index readers take the item count from trailer_.
    if (valid)
        trailer_ = stored;
    if (valid)
        valid = header_.Version == kCurrentArchiveVersion ? ReadStoredIndex(file) : ReadLegacyIndex(file, fileSize);
    // Both readers assign index_ only as their last step, so a failed one leaves it empty for the
    // scan. dataEnd_ may already hold the value the failed reader worked out.
    if (!valid)
        RecoveryScan(file);
}

// The index lies between the data area and the trailer; the count comes from the trailer, so it
// is checked against the bytes that are there before anything is sized by it.
bool Archive::ReadStoredIndex(DVDataReadable& file)
{
    const uint64_t trailerAt = file.GetSize_UnLocked() - sizeof(ArchiveTrailer);
    const uint64_t dataStart = ArchiveHeaderSize(header_.Version) + (header_.Encryption ? sizeof(EncryptionDetails) : 0);
    const uint64_t indexBytes = uint64_t(trailer_.ItemCount) * sizeof(IndexEntry);
    // The first test keeps the subtraction from wrapping. With trailerAt 1000 and dataStart 200,
    // an index of 900 bytes is refused because only 800 are there; one of 300 bytes fits and puts
    // dataEnd_ at 700.
    if (trailerAt < dataStart || indexBytes > trailerAt - dataStart)
        return false;
    dataEnd_ = trailerAt - indexBytes;
    std::vector<IndexEntry> entries(trailer_.ItemCount);
    if (!SeekTo(file, dataEnd_) || !ReadExact(file, entries.data(), indexBytes))
        return false;
    const uint64_t headerSize = ContentHeaderSize(header_.Version);
    for (uint32_t n = 0; n < entries.size(); ++n) {
        const IndexEntry& entry = entries[n];
        if (!BlockIsIntact(&entry, IndexEntryBlock, sizeof(IndexEntry)))
            return false;
        // Position n must describe item n, inside the data area: a stored index that does not
        // (an index written by an older writer for a gapped rebuild) is rebuilt by the scan.
        if (entry.Address.ItemID != n || entry.HeaderOffset < dataStart || entry.ChainHead < entry.HeaderOffset ||
            entry.ChainHead >= dataEnd_ || entry.DataLength > dataEnd_ ||
            entry.HeaderOffset + headerSize + entry.DataLength + sizeof(ContentTrailer) > dataEnd_)
            return false;
    }
    index_ = std::move(entries);
    return true;
}

// Converts an older index to current entries. The old entry gives chain head, address, length, CRC
// and push time; the header offset, item UUID and collection come from walking the item's chain
// and reading its content header. One damaged item fails the whole index.
bool Archive::ReadLegacyIndex(DVDataReadable& file, uint64_t fileSize)
{
    const uint64_t trailerAt = fileSize - sizeof(ArchiveTrailer);
    const uint64_t dataStart = ArchiveHeaderSize(header_.Version) + (header_.Encryption ? sizeof(EncryptionDetails) : 0);
    const uint64_t count = trailer_.ItemCount;
    const uint64_t indexBytes = count * sizeof(LegacyIndexEntry);
    if (trailerAt < dataStart || indexBytes > trailerAt - dataStart)
        return false;
    dataEnd_ = trailerAt - indexBytes;
    std::vector<LegacyIndexEntry> legacy(count);
    if (!SeekTo(file, dataEnd_) || !ReadExact(file, legacy.data(), indexBytes))
        return false;
    std::vector<IndexEntry> entries(count);
    // There are exactly count entries and none may reuse a position, so finishing the loop proves
    // that no position stayed empty. For count 3, ItemIDs 2, 0, 1 pass, while 2, 0, 2 stop at the
    // third entry.
    std::vector<bool> placed(count, false);
    for (const LegacyIndexEntry& old : legacy) {
        if (!BlockIsIntact(&old, IndexEntryBlock, sizeof(LegacyIndexEntry)))
            return false;
        // Entries may stand in any order, but each position exactly once and inside the index.
        const uint32_t at = old.Address.ItemID;
        if (at >= count || placed[at] || old.ChainHead >= dataEnd_)
            return false;
        placed[at] = true;
        IndexEntry& entry = entries[at];
        entry.ChainHead = old.ChainHead;
        entry.Address = old.Address;
        entry.DataLength = old.DataLength;
        entry.ContentCrc = old.ContentCrc;
        entry.PushTime = old.PushTime;
        uint64_t headerOffset = 0;
        // No property map is passed: the walk serves only to check the chain and find the header.
        if (!ReadReferences(file, header_.Version, entry, nullptr, &headerOffset))
            return false;
        ContentHeader header;
        const uint64_t headerSize = ContentHeaderSize(header_.Version);
        if (!SeekTo(file, headerOffset) || !ReadExact(file, &header, headerSize) ||
            !BlockIsIntact(&header, ContentHeaderBlock, headerSize))
            return false;
        entry.HeaderOffset = headerOffset;
        std::memcpy(entry.ItemUUID, header.ItemUUID, sizeof(entry.ItemUUID));
        entry.CollectionID = header_.Version == 1 ? 0 : header.CollectionID;
        // Sealed last, because the CRC has to cover the finished fields.
        SealBlock(&entry, IndexEntryBlock, sizeof(IndexEntry));
    }
    // An old writer could leave the newest reference of the last item outside its index.
    if (count != 0 && dataEnd_ - std::min(dataEnd_, entries.back().ChainHead) > 120)
        return false;
    index_ = std::move(entries);
    return true;
}

// Fills members only and writes nothing to the stream. Without a store key the encryption details
// and the header's Encryption field keep their initial values.
void Archive::CreateNew(uint16_t itemType, uint64_t archiveId, const UUIDBytes& storeUUID,
                        const UUIDBytes& collectionUUID, const DVAESKey& storeKey, const uint8_t* wrappedStoreKey)
{
    if (storeKey) {
        // The archive gets a random key of its own, and the store key only wraps it.
        DVAESKey archiveKey = GenerateRandomKey();
        if (!AESEncryptData(archiveKey->data(), kAESKeyLength, encryption_.WrappedArchiveKey, kWrappedKeyLength, storeKey))
            throw std::runtime_error("Archive::Archive - Encryption failure while attempting to prepare encrypted key info.");
        // The wrapped digest of the archive key is what lets UnwrapArchiveKey recognise a wrong
        // store key later.
        DVAESKey tag = Sha256Digest(archiveKey);
        if (!tag || !AESEncryptData(tag->data(), kAESKeyLength, encryption_.WrappedKeyTag, kWrappedKeyLength, storeKey))
            throw std::runtime_error("Archive::Archive - Encryption failure while attempting to prepare encrypted tag info.");
        // Optional; when given, it must point to at least kWrappedStoreKeyLength bytes.
        if (wrappedStoreKey != nullptr)
            std::memcpy(encryption_.WrappedStoreKey, wrappedStoreKey, kWrappedStoreKeyLength);
        SealBlock(&encryption_, EncryptionDetailsBlock, sizeof(encryption_));
        // Kept only after both encryptions succeeded. Readers here test Encryption just for being
        // non-zero.
        archiveKey_ = std::move(archiveKey);
        header_.Encryption = 2;
    }
    header_.ArchiveID = archiveId;
    header_.ItemType = itemType;
    header_.Version = kCurrentArchiveVersion;
    std::memcpy(header_.StoreUUID, storeUUID.data(), 16);
    std::memcpy(header_.CollectionUUID, collectionUUID.data(), 16);
    SealBlock(&header_, ArchiveHeaderBlock, sizeof(header_));
    trailer_.One = 1;
    trailer_.ItemCount = 0;
    trailer_.Zero = 0;
    trailer_.LastWriteTime = ArchiveNow();
    SealTrailer();
}

// Has to run after every change to a trailer field, or the stored CRC no longer matches.
void Archive::SealTrailer()
{
    SealBlock(&trailer_, ArchiveTrailerBlock, sizeof(trailer_));
}

DVAESKey UnwrapArchiveKey(const EncryptionDetails& details, const DVAESKey& storeKey)
{
    if (!IsUsableAESKey(storeKey))
        return nullptr;
    auto key = std::make_shared<std::vector<uint8_t>>(kAESKeyLength);
    auto tag = std::make_shared<std::vector<uint8_t>>(kAESKeyLength);
    if (!AESDecryptData(details.WrappedArchiveKey, kWrappedKeyLength, key->data(), kAESKeyLength, storeKey) ||
        !AESDecryptData(details.WrappedKeyTag, kWrappedKeyLength, tag->data(), kAESKeyLength, storeKey))
        return nullptr;
    // Decrypting with a wrong key can succeed and yield other bytes, so the digest of the
    // unwrapped key must equal the unwrapped tag before the key is handed out.
    DVAESKey digest = Sha256Digest(key);
    if (!digest || *digest != *tag)
        return nullptr;
    return key;
}

bool ReadArchiveHeader(const std::shared_ptr<DVDataReadable>& stream, ArchiveHeader* header,
                       EncryptionDetails* details)
{
    if (!stream)
        return false;
    auto file = LockDataStream(stream);
    if (file->GetSize_UnLocked() <= kEmptyArchiveSize)
        return false;
    // Read into a local first, so the caller's header stays untouched when the check fails.
    ArchiveHeader read;
    if (!ReadHeaderBlock(*file, read))
        return false;
    if (header != nullptr)
        *header = read;
    // An unencrypted archive returns true with details unchanged, so callers look at the header's
    // Encryption before using them. If the details prove damaged, the result is false although the
    // header was already filled in.
    if (details == nullptr || read.Encryption == 0)
        return true;
    return ReadEncryptionBlock(*file, *details);
}

}  // namespace ArchivedStorage
