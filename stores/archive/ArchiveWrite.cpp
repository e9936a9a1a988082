// Appending to an archive: items, added properties, and the index and trailer behind them.
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "streams/AESFilters.h"
#include "streams/LockedData.h"
#include "streams/ZStdFilters.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveStreams.h"
#include "stores/archive/CRCStreamAdapter.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr uint64_t kCopyPiece = 64 * 1024;

int64_t PushFailed(const char* text)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: %s\n", text);
    return -1;
}

bool WriteAll(DVDataStreamOut& out, const void* bytes, uint64_t count)
{
    return count == 0 || out.Write_UnLocked(bytes, count) == count;
}

}  // namespace

bool Archive::WriteIndexAndTrailer(DVDataStreamOut& out)
{
    return WriteAll(out, index_.data(), index_.size() * sizeof(IndexEntry)) && WriteAll(out, &trailer_, sizeof(trailer_));
}

int64_t Archive::PushItem(std::shared_ptr<DVDataStreamIn> source, PropertyMap properties, uint16_t itemType,
                          uint16_t kind, const UUIDBytes& itemUUID, uint64_t collectionId)
{
    if (locked_ || header_.Version != kCurrentArchiveVersion)
        return PushFailed("Archive::PushItem - called for locked archive");
    auto writable = std::dynamic_pointer_cast<DVDataStreamOut>(stream_);
    if (!writable)
        return PushFailed("Archive::PushItem - called on read only archive.");
    if (!source)
        return PushFailed("Archive::PushItem - source item data unavailable.");

    // The content of an item is made before this archive's stream is locked: an item of this
    // very archive locks it to make its content.
    auto sourceItem = std::dynamic_pointer_cast<ArchiveItem>(source);
    std::shared_ptr<Archive> sourceArchive = sourceItem ? sourceItem->GetArchive() : nullptr;
    std::shared_ptr<DVDataStreamIn> content = source;
    if (sourceItem) {
        content = sourceItem->GetDataStream();
        if (!content)
            return PushFailed("Archive::PushItem - source item data unavailable.");
    }

    auto file = LockDataStream(stream_);
    DVDataStreamOut& out = *writable;
    const bool randomAccess = dynamic_cast<DVDataReadWrite*>(stream_.get()) != nullptr;
    const uint32_t now = ArchiveNow();

    try {
        if (index_.empty()) {
            if (randomAccess)
                SeekTo(*file, 0);
            if (!WriteAll(out, &header_, sizeof(header_)))
                return PushFailed("Archive::PushItem - called on read only stream.");
            dataEnd_ = sizeof(header_);
            if (header_.Encryption != 0) {
                // Archives of one store share one key, so items move between them as stored.
                if (sourceArchive && sourceArchive.get() != this &&
                    sourceArchive->header_.Encryption == header_.Encryption && sourceArchive->archiveKey_ &&
                    std::memcmp(sourceArchive->encryption_.WrappedStoreKey, encryption_.WrappedStoreKey,
                                kWrappedStoreKeyLength) == 0) {
                    encryption_ = sourceArchive->encryption_;
                    archiveKey_ = sourceArchive->archiveKey_;
                }
                if (!WriteAll(out, &encryption_, sizeof(encryption_)))
                    return PushFailed("Archive::PushItem - couldn't write encryption info.");
                dataEnd_ += sizeof(encryption_);
            }
        }

        uint64_t position = file->GetSize_UnLocked();
        if (randomAccess) {
            SeekTo(*file, dataEnd_);
            position = dataEnd_;
        }
        const uint32_t itemId = static_cast<uint32_t>(index_.size());

        ContentHeader header;
        header.Address = {itemType, kind, itemId, header_.ArchiveID};
        std::memcpy(header.ItemUUID, itemUUID.data(), sizeof(header.ItemUUID));
        header.ContentFormat = static_cast<uint32_t>(contentFormat_);
        header.Compression = kZStdCompression;
        header.CollectionID = collectionId;

        IndexEntry entry;
        entry.ChainHead = entry.HeaderOffset = position;
        entry.CollectionID = collectionId;
        entry.Address = header.Address;
        std::memcpy(entry.ItemUUID, itemUUID.data(), sizeof(entry.ItemUUID));
        entry.DataLength = UINT64_MAX;
        entry.PushTime = now;

        ContentTrailer trailer;
        trailer.Address = header.Address;
        trailer.DataLength = UINT64_MAX;
        trailer.PushTime = now;

        // Stored bytes are copied as they are between archives that hold one key object (or
        // none); otherwise the content is compressed, and encrypted under this archive's key.
        std::function<uint64_t(uint8_t*, uint64_t)> readStored;
        LockedData<DVDataReadable> sourceFile;
        DVDataReadable* sourceStream = nullptr;
        std::shared_ptr<CRCStreamAdapter> crc;
        LockedData<DVDataStreamIn> encoded;
        bool raw = false;
        if (sourceArchive && sourceArchive->header_.Encryption == header_.Encryption &&
            sourceArchive->archiveKey_ == archiveKey_) {
            if (sourceArchive.get() == this) {
                sourceStream = file.data.get();
            } else {
                sourceFile = LockDataStream(sourceArchive->stream_);
                sourceStream = sourceFile.data.get();
            }
            const IndexEntry& from = sourceItem->GetEntry();
            const uint64_t fromHeaderSize = ContentHeaderSize(sourceArchive->header_.Version);
            ContentHeader fromHeader;
            // An older archive's item moves as stored only when it holds the zstd frame this
            // version writes; older frames are decoded and compressed again.
            if (SeekTo(*sourceStream, from.HeaderOffset) && ReadExact(*sourceStream, &fromHeader, fromHeaderSize) &&
                BlockIsIntact(&fromHeader, ContentHeaderBlock, fromHeaderSize) &&
                (sourceArchive->header_.Version == header_.Version || fromHeader.Compression == kZStdCompression)) {
                raw = true;
                header.UncompressedSize = fromHeader.UncompressedSize;
                header.ContentFormat = fromHeader.ContentFormat;
                header.Compression = fromHeader.Compression;
                entry.ContentCrc = trailer.ContentCrc = from.ContentCrc;
                uint64_t readAt = from.HeaderOffset + fromHeaderSize;
                uint64_t left = from.DataLength;
                readStored = [&, readAt, left](uint8_t* buffer, uint64_t count) mutable -> uint64_t {
                    const uint64_t want = std::min(count, left);
                    if (want == 0 || !SeekTo(*sourceStream, readAt))
                        return 0;
                    const uint64_t got = sourceStream->Read_UnLocked(buffer, want);
                    readAt += got;
                    left -= got;
                    return got;
                };
            }
        }
        if (!raw) {
            // The content of an item of this archive locks this archive's stream, held here.
            if (sourceArchive.get() == this)
                return PushFailed("Archive::PushItem - source item data unavailable.");
            crc = std::make_shared<CRCStreamAdapter>(content);
            header.UncompressedSize = crc->GetSize_UnLocked();
            std::shared_ptr<DVDataStreamIn> chain = std::make_shared<ZStdCompressionFilter>(crc);
            if (archiveKey_)
                chain = MakeAESEncryptionFilter(std::move(chain), archiveKey_);
            encoded = LockDataStream(chain);
            readStored = [&encoded](uint8_t* buffer, uint64_t count) { return encoded->Read_UnLocked(buffer, count); };
        }

        const bool sameStream = sourceStream == file.data.get();
        SealBlock(&header, ContentHeaderBlock, sizeof(header));
        // Header, stored bytes and trailer go out through one buffer, in writes of up to a piece
        // rather than one per block; reads of this very archive move the file between them.
        auto piece = std::make_unique_for_overwrite<uint8_t[]>(kCopyPiece);
        uint64_t filled = 0;
        auto writePiece = [&]() {
            if (filled == 0)
                return true;
            if (sameStream)
                SeekTo(*file, position);
            if (!WriteAll(out, piece.get(), filled))
                return false;
            position += filled;
            filled = 0;
            return true;
        };
        std::memcpy(piece.get(), &header, sizeof(header));
        filled = sizeof(header);
        uint64_t storedBytes = 0;
        bool failed = false;
        for (;;) {
            if (filled == kCopyPiece && !writePiece()) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: Archive::PushItem - Write stream interrupted, partial content written.\n");
                failed = true;
                break;
            }
            const uint64_t got = readStored(piece.get() + filled, kCopyPiece - filled);
            if (got == 0)
                break;
            filled += got;
            storedBytes += got;
        }
        if (crc)
            entry.ContentCrc = trailer.ContentCrc = crc->GetCrc();
        if (!failed) {
            entry.DataLength = trailer.DataLength = storedBytes;
            SealBlock(&trailer, ContentTrailerBlock, sizeof(trailer));
            bool written = filled + sizeof(trailer) <= kCopyPiece || writePiece();
            // The last write holds stored bytes too unless they all went out before it.
            const bool trailerAlone = filled == 0;
            if (written) {
                std::memcpy(piece.get() + filled, &trailer, sizeof(trailer));
                filled += sizeof(trailer);
                written = writePiece();
            }
            if (!written) {
                if (trailerAlone)
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: Archive::PushItem - Write stream interrupted, content trailer not written.\n");
                else
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: Archive::PushItem - Write stream interrupted, partial content written.\n");
                failed = true;
            } else {
                for (const auto& [tag, value] : properties) {
                    if (!value || value->empty())
                        continue;  // an empty value could never be read back
                    ContentReference reference;
                    reference.PreviousLink = entry.ChainHead;
                    reference.ItemID = itemId;
                    reference.Tag = tag;
                    reference.DataLength = static_cast<uint32_t>(value->size());
                    reference.DataCrc = DataCrc(value->data(), value->size());
                    SealBlock(&reference, ContentReferenceBlock, sizeof(reference));
                    if (value->size() > UINT32_MAX || !WriteAll(out, &reference, sizeof(reference)) ||
                        !WriteAll(out, value->data(), value->size())) {
                        DV_LOG(DraveneCommon::LogError,
                               "%s ERROR: Archive::PushItem - Write stream interrupted, content reference not written.\n");
                        failed = true;
                        break;
                    }
                    entry.ChainHead = position;
                    position += sizeof(reference) + value->size();
                }
            }
        }
        if (randomAccess && !deferIndex_ && !out.Flush_UnLocked())
            return PushFailed("Archive::PushItem - Write stream written but could not be flushed, item write not guaranteed.");
        if (failed) {
            // The index in memory still ends where the data did: written again at close, it
            // covers the partial item.
            indexDirty_ = true;
            return -1;
        }

        SealBlock(&entry, IndexEntryBlock, sizeof(entry));
        {
            std::lock_guard<std::mutex> holdIndex(indexLock_);
            index_.push_back(entry);
        }
        dataEnd_ = position;
        trailer_.ItemCount = static_cast<uint32_t>(index_.size());
        trailer_.LastWriteTime = now;
        SealTrailer();
        if (randomAccess && !deferIndex_) {
            SeekTo(*file, dataEnd_);
            if (!WriteIndexAndTrailer(out))
                indexDirty_ = true;
        } else {
            indexDirty_ = true;
        }
        return itemId;
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::PushItem - source item data unavailable. %s\n", error.what());
        return -1;
    }
}

bool Archive::AddReference(uint32_t n, int32_t tag, const std::vector<uint8_t>& value)
{
    if (n >= index_.size() || value.empty() || value.size() > UINT32_MAX)
        return false;
    // A rebuilt (locked) index has gaps, and older versions cannot read this reference or index.
    if (locked_ || header_.Version != kCurrentArchiveVersion)
        return false;
    auto writable = std::dynamic_pointer_cast<DVDataStreamOut>(stream_);
    if (!writable)
        return false;
    auto file = LockDataStream(stream_);
    DVDataStreamOut& out = *writable;
    const bool randomAccess = dynamic_cast<DVDataReadWrite*>(stream_.get()) != nullptr;

    IndexEntry& entry = index_[n];
    ContentReference reference;
    reference.PreviousLink = entry.ChainHead;
    reference.ItemID = entry.Address.ItemID;
    reference.Tag = tag;
    reference.DataLength = static_cast<uint32_t>(value.size());
    reference.DataCrc = DataCrc(value.data(), value.size());
    SealBlock(&reference, ContentReferenceBlock, sizeof(reference));

    uint64_t position = file->GetSize_UnLocked();
    if (randomAccess) {
        SeekTo(*file, dataEnd_);
        position = dataEnd_;
    }
    if (!WriteAll(out, &reference, sizeof(reference)) || !WriteAll(out, value.data(), value.size())) {
        // The entry keeps its old chain head; the index written again at the unchanged end of
        // the data covers the partial block.
        indexDirty_ = true;
        return false;
    }
    {
        std::lock_guard<std::mutex> holdIndex(indexLock_);
        entry.ChainHead = position;
        SealBlock(&entry, IndexEntryBlock, sizeof(entry));
    }
    dataEnd_ = position + sizeof(reference) + value.size();
    trailer_.LastWriteTime = ArchiveNow();
    SealTrailer();
    if (randomAccess) {
        if (!WriteIndexAndTrailer(out))
            indexDirty_ = true;
    } else {
        indexDirty_ = true;
    }
    return true;
}

bool Archive::FlushIndex()
{
    if (!indexDirty_ || locked_ || header_.Version != kCurrentArchiveVersion || index_.empty())
        return true;
    auto writable = std::dynamic_pointer_cast<DVDataStreamOut>(stream_);
    if (!writable)
        return true;
    auto file = LockDataStream(stream_);
    if (dynamic_cast<DVDataReadWrite*>(stream_.get()) != nullptr)
        SeekTo(*file, dataEnd_);
    if (!WriteIndexAndTrailer(*writable) || !writable->Flush_UnLocked())
        return false;
    indexDirty_ = false;
    return true;
}

std::shared_ptr<std::vector<uint8_t>> Archive::ReadFileBytes()
{
    auto file = LockDataStream(stream_);
    const uint64_t size = file->GetSize_UnLocked();
    auto bytes = std::make_shared<std::vector<uint8_t>>(size);
    if (file->Seek_UnLocked(0, DraveneMIMEEngineCommon::DVSeekBegin) != 0)
        return nullptr;
    uint64_t done = 0;
    while (done < size) {
        const uint64_t got = file->Read_UnLocked(bytes->data() + done, size - done);
        if (got == 0)
            return nullptr;
        done += got;
    }
    return bytes;
}

}  // namespace ArchivedStorage
