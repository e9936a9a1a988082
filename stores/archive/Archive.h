// One archive file: opened and checked once, its index rebuilt by a scan when the file was left
// damaged, items appended at the end of the data area and handed out as streams of their decoded
// content. The object has no lock of its own: every operation holds the file stream's lock, and
// the stores serialise their use of one archive.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "streams/AESKeys.h"
#include "streams/DataStream.h"
#include "stores/archive/ArchiveFormat.h"

namespace ArchivedStorage {

using DraveneMIMEEngineCommon::DVAESKey;
using DraveneMIMEEngineCommon::DVDataReadable;
using DraveneMIMEEngineCommon::DVDataStreamIn;

using UUIDBytes = std::array<uint8_t, 16>;
using PropertyValue = std::shared_ptr<std::vector<uint8_t>>;
using PropertyMap = std::map<int32_t, PropertyValue>;

class ArchiveItem;

class Archive : public std::enable_shared_from_this<Archive> {
public:
    // The identity arguments count only for a file that holds no archive yet. Throws
    // std::runtime_error: "Corrupt or unsupported archive version", "Archive::Archive - Unable to
    // read EncryptionDetails for encrypted archive.", "Archive::Archive - Invalid key for
    // encrypted archive." and, for a new encrypted archive, the two encryption failure texts.
    Archive(std::shared_ptr<DVDataReadable> stream, uint16_t itemType, uint64_t archiveId,
            const UUIDBytes& storeUUID, const UUIDBytes& collectionUUID, DVAESKey storeKey,
            const uint8_t* wrappedStoreKey, int32_t contentFormat = kStoredContentFormat);
    ~Archive();

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    uint64_t GetItemCount() const;
    // Null when n is not below the count.
    std::shared_ptr<ArchiveItem> GetItem(uint32_t n);
    // Null when no entry carries exactly this address.
    std::shared_ptr<ArchiveItem> GetItemByAddress(const ArchiveItemAddress& address);
    // Fills the map with the item's properties, newest value per tag; false when n is out of range
    // or the chain is damaged (the values read before the damage stay in the map).
    bool ReadItemReference(uint32_t n, PropertyMap& properties);
    // The decoded content; reading it to its end checks the content CRC and throws
    // "Decompression error : error in asset stream." when it differs. Null on failure.
    std::shared_ptr<DVDataStreamIn> GetItemDataStream(uint32_t n);

    // The new item's ItemID, or -1. An empty property value is not stored (it could not be read).
    int64_t PushItem(std::shared_ptr<DVDataStreamIn> source, PropertyMap properties, uint16_t itemType,
                     uint16_t kind, const UUIDBytes& itemUUID, uint64_t collectionId);
    // Appends one property to item n. False, with nothing changed in memory, for an index out of
    // range, a read-only, locked or pre-version-3 archive, an empty value or a failed write.
    bool AddReference(uint32_t n, int32_t tag, const std::vector<uint8_t>& value);
    // Writes a dirty index and trailer; false when they could not be written or flushed.
    bool FlushIndex();
    // A run of pushes made durable once instead of after each push: while deferred, a push
    // appends its item without writing the index and trailer behind it or syncing the file, and
    // FlushIndex writes and syncs them. Only for a writer that relies on none of the run's items
    // before FlushIndex succeeded: a crash meanwhile leaves a tail that the next opening's
    // recovery scan reads, as a crash within one push does. Ending the deferral writes nothing.
    void DeferIndexWrites(bool deferred) { deferIndex_ = deferred; }
    // The whole file as it stands, read under the stream's lock (a copy taken while the writer
    // keeps the file); null when it cannot be read completely.
    std::shared_ptr<std::vector<uint8_t>> ReadFileBytes();

    // The same for an entry in hand: an item reads its own entry, whatever position it has in a
    // rebuilt index.
    std::shared_ptr<DVDataStreamIn> GetEntryDataStream(const IndexEntry& entry);
    bool ReadEntryReferences(const IndexEntry& entry, PropertyMap& properties);

    // While held, the archive's file stays open between block reads instead of being opened for
    // each one. Holds count; see ArchiveFileHold.
    void HoldFileOpen();
    void ReleaseFileHold();

    const ArchiveHeader& GetHeader() const { return header_; }
    const ArchiveTrailer& GetTrailer() const { return trailer_; }
    const EncryptionDetails& GetEncryptionDetails() const { return encryption_; }
    const DVAESKey& GetArchiveKey() const { return archiveKey_; }
    // A copy: a push on another thread may move the index meanwhile. Throws for n out of range.
    IndexEntry GetEntry(uint32_t n) const;
    // The whole index copied into `entries` (its storage reused), for walks that need only the
    // entries and no item object per entry.
    void CopyEntries(std::vector<IndexEntry>& entries) const;
    bool IsLocked() const { return locked_; }
    bool IsIndexDirty() const { return indexDirty_; }
    uint64_t GetDataEnd() const { return dataEnd_; }

private:
    class ScanState;

    void OpenExisting(DVDataReadable& file, const DVAESKey& storeKey);
    void CreateNew(uint16_t itemType, uint64_t archiveId, const UUIDBytes& storeUUID,
                   const UUIDBytes& collectionUUID, const DVAESKey& storeKey, const uint8_t* wrappedStoreKey);
    bool ReadStoredIndex(DVDataReadable& file);
    bool ReadLegacyIndex(DVDataReadable& file, uint64_t fileSize);
    void RecoveryScan(DVDataReadable& file);
    void SortScannedIndex();
    void SealTrailer();
    // Writes index and trailer at the current position of the locked stream.
    bool WriteIndexAndTrailer(DraveneMIMEEngineCommon::DVDataStreamOut& out);
    // Entry n under the index lock; false when n is out of range.
    bool CopyEntry(uint32_t n, IndexEntry& entry) const;

    std::shared_ptr<DVDataReadable> stream_;
    ArchiveHeader header_;
    ArchiveTrailer trailer_;
    std::vector<IndexEntry> index_;
    // Readers that do not hold the stream's lock copy entries under this one; a push or an added
    // reference (which hold the stream's lock) change the index under it.
    mutable std::mutex indexLock_;
    uint64_t dataEnd_ = 0;
    int32_t contentFormat_;
    bool indexDirty_ = false;
    bool deferIndex_ = false;
    bool locked_ = false;
    DVAESKey archiveKey_;
    EncryptionDetails encryption_;
};

// Walks an item's reference chain from its newest block to its ContentHeader on a stream whose
// lock the caller holds. Fills `properties` (first value per tag wins) when given and reports the
// header's offset when asked; false for a damaged chain.
bool ReadReferences(DVDataReadable& file, uint16_t version, const IndexEntry& entry, PropertyMap* properties,
                    uint64_t* headerOffset);

// The archive key the store key unlocks, or null when the store key is wrong or missing.
DVAESKey UnwrapArchiveKey(const EncryptionDetails& details, const DVAESKey& storeKey);

// Reads the header (and the encryption details when asked and present) without making an archive.
bool ReadArchiveHeader(const std::shared_ptr<DVDataReadable>& stream, ArchiveHeader* header,
                       EncryptionDetails* details);

// Holds one archive's file open for a run of reads from it, such as a walk over its records.
// Only for work that holds the store lock: the open file is not seen to be replaced meanwhile.
class ArchiveFileHold {
public:
    ArchiveFileHold() = default;
    ~ArchiveFileHold() { Switch(nullptr); }
    ArchiveFileHold(const ArchiveFileHold&) = delete;
    ArchiveFileHold& operator=(const ArchiveFileHold&) = delete;

    // Releases the archive held so far, unless it is the same one, and holds the given one.
    void Switch(const std::shared_ptr<Archive>& archive)
    {
        if (archive == held_)
            return;
        if (held_)
            held_->ReleaseFileHold();
        held_ = archive;
        if (held_)
            held_->HoldFileOpen();
    }

private:
    std::shared_ptr<Archive> held_;
};

}  // namespace ArchivedStorage
