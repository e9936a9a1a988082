// The recovery scan: the index of a file whose trailer or index is damaged, rebuilt from the
// blocks of its data area. Only whole items (a content header, stored data, and the intact
// content trailer of the same address whose length matches) and intact references are
// committed. Stored data is decoded only for an item that no trailer closes; the content CRC of
// every item is checked when it is read.
#include <algorithm>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "streams/LockedData.h"
#include "streams/SubDataReadable.h"
#include "assets/mime/DVCRCStream.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveStreams.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr uint64_t kScanPiece = 1024;
constexpr uint64_t kUnknownLength = UINT64_MAX;

// The first offset at or after `from` that holds 3 or 4 followed by 0 (the start of a content
// header or trailer); false when the file ends first.
bool FindNextContentBlock(DVDataReadable& file, uint64_t from, uint64_t& found)
{
    uint8_t buffer[4096];
    while (SeekTo(file, from)) {
        const uint64_t got = file.Read_UnLocked(buffer, sizeof(buffer));
        if (got < 2)
            return false;
        for (uint64_t i = 0; i + 1 < got; ++i) {
            if ((buffer[i] == ContentHeaderBlock || buffer[i] == ContentTrailerBlock) && buffer[i + 1] == 0) {
                found = from + i;
                return true;
            }
        }
        from += got - 1;  // the last byte is examined again with its successor
    }
    return false;
}

// Reads `length` bytes in pieces and gives their CRC-32.
bool CrcOfNextBytes(DVDataReadable& file, uint64_t length, uint32_t& crc)
{
    uint8_t piece[kScanPiece];
    uint32_t running = 0xFFFFFFFFu;
    while (length > 0) {
        const uint64_t want = std::min(length, kScanPiece);
        if (!ReadExact(file, piece, want))
            return false;
        running = DVCRCStream::Update(running, piece, want);
        length -= want;
    }
    crc = ~running;
    return true;
}

// Serves the scan's many small reads from one window of the file, so that each stretch of the
// file costs one read of the storage rather than several per block. The caller holds the file's
// lock and the file does not change during the scan.
class ReadAheadView : public DVDataReadable {
public:
    explicit ReadAheadView(DVDataReadable& file) : file_(file), size_(file.GetSize_UnLocked()), window_(kWindow) {}

    void Lock() override {}
    void Unlock() override {}
    uint64_t GetSize_UnLocked() override { return size_; }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override
    {
        const int64_t base = origin == DVSeekCurrent ? static_cast<int64_t>(position_)
                             : origin == DVSeekEnd   ? static_cast<int64_t>(size_)
                                                     : 0;
        int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target) || target < 0)
            target = offset < 0 ? 0 : INT64_MAX;
        position_ = static_cast<uint64_t>(target);
        return position_;
    }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t done = 0;
        while (done < count) {
            if ((position_ < start_ || position_ >= start_ + filled_) && !Fill())
                break;
            const uint64_t take = std::min(start_ + filled_ - position_, count - done);
            std::memcpy(out + done, window_.data() + (position_ - start_), take);
            done += take;
            position_ += take;
        }
        return done;
    }

    // The window's bytes from `at` on, reloaded to begin at `at` when fewer than `minimum` of
    // them are held; null past the end of the file.
    const uint8_t* Peek(uint64_t at, uint64_t minimum, uint64_t& available)
    {
        if (at < start_ || at + minimum > start_ + filled_) {
            position_ = at;
            Fill();
        }
        if (at < start_ || at >= start_ + filled_) {
            available = 0;
            return nullptr;
        }
        available = start_ + filled_ - at;
        return window_.data() + (at - start_);
    }

private:
    static constexpr uint64_t kWindow = 1024 * 1024;

    bool Fill()
    {
        start_ = position_;
        filled_ = 0;
        if (position_ >= size_ || file_.Seek_UnLocked(static_cast<int64_t>(position_), DVSeekBegin) != position_)
            return false;
        filled_ = file_.Read_UnLocked(window_.data(), window_.size());
        return filled_ > 0;
    }

    DVDataReadable& file_;
    uint64_t size_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    uint64_t filled_ = 0;
    uint64_t position_ = 0;
};

// The trailer that closes the item whose stored data begins at dataStart: the first intact
// content trailer with the item's address whose DataLength reaches exactly back to dataStart. The
// stored data is not decoded: the trailer's CRC-32 vouches for the trailer, and the content CRC
// it carries is checked when the item is read. False when an intact content header (the next
// item) or the end of the file comes first.
bool FindClosingTrailer(ReadAheadView& file, uint64_t dataStart, const ArchiveItemAddress& address,
                        uint64_t headerSize, ContentTrailer& trailer, uint64_t& trailerAt)
{
    constexpr uint16_t kTrailerWords = sizeof(ContentTrailer) / 4;
    const uint16_t headerWords = static_cast<uint16_t>(headerSize / 4);
    uint64_t from = dataStart;
    for (;;) {
        uint64_t got = 0;
        const uint8_t* data = file.Peek(from, sizeof(ContentHeader), got);
        if (!data || got < sizeof(ContentTrailer))
            return false;
        // Candidates whose whole block lies in the window; the rest is looked at again next, at
        // the start of a window, unless the file ends first.
        const bool atEnd = got < sizeof(ContentHeader);
        const uint64_t last = got - (atEnd ? sizeof(ContentTrailer) : sizeof(ContentHeader));
        // A block's type is a small number followed by a zero byte: only the bytes before zeros
        // are candidates, and memchr finds those far faster than a loop over every byte.
        for (uint64_t i = 0; i <= last; ++i) {
            const void* zero = std::memchr(data + i + 1, 0, last + 1 - i);
            if (!zero)
                break;
            i = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - data) - 1;
            const uint8_t* at = data + i;
            if (at[0] != ContentTrailerBlock && at[0] != ContentHeaderBlock)
                continue;
            const uint16_t words = static_cast<uint16_t>(at[2] | (at[3] << 8));
            if (at[0] == ContentTrailerBlock) {
                if (words != kTrailerWords || !BlockIsIntact(at, ContentTrailerBlock, sizeof(ContentTrailer)))
                    continue;
                std::memcpy(&trailer, at, sizeof(trailer));
                if (trailer.Address == address && trailer.DataLength == from + i - dataStart) {
                    trailerAt = from + i;
                    return true;
                }
            } else if (words == headerWords && i + headerSize <= got &&
                       BlockIsIntact(at, ContentHeaderBlock, headerSize)) {
                return false;
            }
        }
        if (atEnd)
            return false;
        from += last + 1;
    }
}

}  // namespace

void Archive::RecoveryScan(DVDataReadable& stored)
{
    ReadAheadView file(stored);
    indexDirty_ = true;
    index_.clear();
    bool outOfOrder = false;
    const uint16_t version = header_.Version;
    const uint64_t headerSize = ContentHeaderSize(version);
    const uint64_t entrySize = version == kCurrentArchiveVersion ? sizeof(IndexEntry) : sizeof(LegacyIndexEntry);
    dataEnd_ = ArchiveHeaderSize(version);
    const uint64_t fileSize = file.GetSize_UnLocked();
    auto view = std::make_shared<HeldStreamView>(file);
    std::optional<IndexEntry> pending;
    uint64_t position = dataEnd_;

    for (;;) {
        const uint64_t blockStart = position;
        BlockPrefix prefix;
        if (!SeekTo(file, blockStart) || !ReadExact(file, &prefix, sizeof(prefix)))
            break;
        const uint64_t blockSize = uint64_t(prefix.LengthWords) * 4;
        bool intact = false;
        switch (prefix.Type) {
        case ArchiveTrailerBlock: {
            ArchiveTrailer trailer;
            trailer.Prefix = prefix;
            if (blockSize == sizeof(trailer) &&
                ReadExact(file, reinterpret_cast<uint8_t*>(&trailer) + sizeof(prefix), sizeof(trailer) - sizeof(prefix)) &&
                BlockIsIntact(&trailer, ArchiveTrailerBlock, sizeof(trailer))) {
                trailer_ = trailer;
                position = blockStart + sizeof(trailer);
                intact = true;
            }
            break;
        }
        case ContentHeaderBlock: {
            ContentHeader header;
            header.Prefix = prefix;
            if (blockSize != headerSize ||
                !ReadExact(file, reinterpret_cast<uint8_t*>(&header) + sizeof(prefix), headerSize - sizeof(prefix)) ||
                !BlockIsIntact(&header, ContentHeaderBlock, headerSize))
                break;
            IndexEntry entry;
            entry.HeaderOffset = entry.ChainHead = blockStart;
            entry.CollectionID = version == 1 ? 0 : header.CollectionID;
            entry.Address = header.Address;
            std::memcpy(entry.ItemUUID, header.ItemUUID, sizeof(entry.ItemUUID));
            entry.DataLength = kUnknownLength;
            pending = entry;
            ContentTrailer closing;
            uint64_t closingAt = 0;
            if (FindClosingTrailer(file, blockStart + headerSize, header.Address, headerSize, closing, closingAt)) {
                pending->ContentCrc = closing.ContentCrc;
                pending->DataLength = closing.DataLength;
                position = closingAt;
                intact = true;
                break;
            }
            // No trailer closes it: decode what is there, to learn where the item's data ends.
            try {
                auto window = std::make_shared<DVSubDataReadable>(view, blockStart + headerSize, kUnknownLength);
                ItemDecoder decoder = MakeItemDecoder(window, archiveKey_, header.Compression, header.UncompressedSize);
                auto decoded = LockDataStream(decoder.stream);
                uint8_t piece[kScanPiece];
                uint32_t running = 0xFFFFFFFFu;
                uint64_t got;
                while ((got = decoded->Read_UnLocked(piece, sizeof(piece))) > 0)
                    running = DVCRCStream::Update(running, piece, got);
                pending->ContentCrc = ~running;
                pending->DataLength = decoder.StoredBytesRead();
            } catch (const std::exception& error) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: Archive::Archive - Failed to read an item[%llu, CollectionID = %llu] from archive. Error : %s\n",
                       static_cast<unsigned long long>(header.Address.ItemID),
                       static_cast<unsigned long long>(entry.CollectionID), error.what());
                pending.reset();
                break;
            }
            position = blockStart + headerSize + pending->DataLength;
            intact = true;
            break;
        }
        case ContentTrailerBlock: {
            ContentTrailer trailer;
            trailer.Prefix = prefix;
            if (blockSize != sizeof(trailer) ||
                !ReadExact(file, reinterpret_cast<uint8_t*>(&trailer) + sizeof(prefix), sizeof(trailer) - sizeof(prefix)) ||
                !BlockIsIntact(&trailer, ContentTrailerBlock, sizeof(trailer)))
                break;
            if (!pending || pending->DataLength == kUnknownLength || trailer.ContentCrc != pending->ContentCrc ||
                !(trailer.Address == pending->Address))
                break;
            if (pending->Address.ItemID != index_.size())
                outOfOrder = true;
            pending->PushTime = trailer.PushTime;
            SealBlock(&*pending, IndexEntryBlock, sizeof(IndexEntry));
            index_.push_back(*pending);
            pending.reset();
            position = dataEnd_ = blockStart + sizeof(trailer);
            intact = true;
            break;
        }
        case IndexEntryBlock: {
            std::vector<uint8_t> block(entrySize);
            std::memcpy(block.data(), &prefix, sizeof(prefix));
            if (blockSize == entrySize && ReadExact(file, block.data() + sizeof(prefix), entrySize - sizeof(prefix)) &&
                BlockIsIntact(block.data(), IndexEntryBlock, entrySize)) {
                position = blockStart + entrySize;
                intact = true;
            }
            break;
        }
        case ContentReferenceBlock: {
            uint32_t itemId = 0;
            uint64_t end = 0;
            if (version == 1) {
                LegacyContentReference reference;
                reference.Prefix = prefix;
                if (blockSize != sizeof(reference) ||
                    !ReadExact(file, reinterpret_cast<uint8_t*>(&reference) + sizeof(prefix), sizeof(reference) - sizeof(prefix)) ||
                    !BlockIsIntact(&reference, ContentReferenceBlock, sizeof(reference)))
                    break;
                itemId = reference.ItemID;
                end = blockStart + sizeof(reference);
            } else {
                ContentReference reference;
                reference.Prefix = prefix;
                uint32_t crc = 0;
                if (blockSize != sizeof(reference) ||
                    !ReadExact(file, reinterpret_cast<uint8_t*>(&reference) + sizeof(prefix), sizeof(reference) - sizeof(prefix)) ||
                    !BlockIsIntact(&reference, ContentReferenceBlock, sizeof(reference)) ||
                    reference.DataLength > fileSize - std::min(fileSize, blockStart + sizeof(reference)) ||
                    !CrcOfNextBytes(file, reference.DataLength, crc) || crc != reference.DataCrc)
                    break;
                itemId = reference.ItemID;
                end = blockStart + sizeof(reference) + reference.DataLength;
            }
            intact = true;
            position = end;
            uint64_t target = itemId;
            if (locked_) {
                auto same = std::find_if(index_.begin(), index_.end(),
                                         [itemId](const IndexEntry& e) { return e.Address.ItemID == itemId; });
                if (same != index_.end())
                    target = static_cast<uint64_t>(same - index_.begin());
            }
            if (target >= index_.size()) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::Archive - Invalid reference block, item not read\n");
                break;
            }
            dataEnd_ = std::max(dataEnd_, end);
            index_[target].ChainHead = blockStart;
            SealBlock(&index_[target], IndexEntryBlock, sizeof(IndexEntry));
            break;
        }
        default:
            if (prefix.LengthWords < 3)
                break;
            if (blockSize > fileSize - blockStart) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::Archive - Unknown block with huge size [type = %x, size = %ld bytes]\n",
                       static_cast<unsigned>(prefix.Type), static_cast<long>(blockSize));
                break;
            }
            {
                std::vector<uint8_t> block(blockSize);
                std::memcpy(block.data(), &prefix, sizeof(prefix));
                if (ReadExact(file, block.data() + sizeof(prefix), blockSize - sizeof(prefix)) &&
                    BlockIsIntact(block.data(), prefix.Type, blockSize)) {
                    position = blockStart + blockSize;
                    intact = true;
                }
            }
            break;
        }
        if (intact)
            continue;

        // Resynchronise: look for the next content header or trailer, never before the byte after
        // this block's start, so the scan always moves on.
        if (!locked_)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::Archive - Attempting recovery on data blocks\n");
        locked_ = true;
        const uint64_t here = Tell(file);
        const uint64_t from = std::max(blockStart + 1, here >= 7 ? here - 7 : 0);
        if (!FindNextContentBlock(file, from, position))
            break;
    }

    if (!locked_ && pending && (index_.empty() || !(index_.back().Address == pending->Address)))
        locked_ = true;
    if (locked_) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: Archive::Archive - Archive[ID = %llu, Collection = %s, Store = %s] has some partial content in it, only %zu files are valid\n",
               static_cast<unsigned long long>(header_.ArchiveID), UUIDText(header_.CollectionUUID).c_str(),
               UUIDText(header_.StoreUUID).c_str(), index_.size());
        if (DraveneCommon::LogLevel <= DraveneCommon::LogDiagnostic && !index_.empty()) {
            std::string contents = "ItemID, CollectionIds - ";
            for (const IndexEntry& entry : index_)
                contents += "{" + std::to_string(entry.Address.ItemID) + "," + std::to_string(entry.CollectionID) + "}, ";
            contents.resize(contents.size() - 2);
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Archive::Archive - Contents of archive[ID = %llu] are %s\n",
                   static_cast<unsigned long long>(header_.ArchiveID), contents.c_str());
        }
    }
    if (outOfOrder) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::Archive - Out of order items detected, reordering.\n");
        std::stable_sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) {
            return a.Address.ItemID < b.Address.ItemID;
        });
    }
    trailer_.One = 1;
    trailer_.ItemCount = static_cast<uint32_t>(index_.size());
    SealTrailer();
}

}  // namespace ArchivedStorage
