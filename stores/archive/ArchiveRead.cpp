// Handing out items: index look-ups, reference chains and decoded content streams.
#include <algorithm>
#include <cstring>

#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/SubDataReadable.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveStreams.h"

namespace ArchivedStorage {

using namespace DraveneMIMEEngineCommon;

namespace {

// Records up to this many stored bytes are read whole.
constexpr uint64_t kWholeReadLimit = 16 * 1024;

bool LogCorruptReference(const IndexEntry& entry)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadReferences - Corruput ArchiveItem[Type=%d, ID=%u] in Archive[ArchiveID=%llu]\n",
           static_cast<int>(entry.Address.ItemType), entry.Address.ItemID,
           static_cast<unsigned long long>(entry.Address.ArchiveID));
    return false;
}

bool LogBrokenChain()
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadReferences - Corrupt Reference chain, expected a header - not found any.\n");
    return false;
}

// What of the item's own blocks disagrees with its index entry; null when they agree. The header
// names the item the entry's offset leads to, so an entry that points at other content is found
// before anything of the content is read; the trailer holds the check value of the content the
// entry claims. Push times are compared in this system's own format only: older writers' files
// are read as they were written.
const char* EntryMismatch(const IndexEntry& entry, const ContentHeader& header, const ContentTrailer& trailer,
                          uint16_t version)
{
    if (!(header.Address == entry.Address) || std::memcmp(header.ItemUUID, entry.ItemUUID, sizeof(entry.ItemUUID)) != 0 ||
        (version != 1 && header.CollectionID != entry.CollectionID))
        return "its index entry leads to another item's content";
    if (!BlockIsIntact(&trailer, ContentTrailerBlock, sizeof(trailer)))
        return "its content trailer is damaged or not where its index entry says";
    if (!(trailer.Address == entry.Address) || trailer.DataLength != entry.DataLength)
        return "its content trailer belongs to another item";
    if (trailer.ContentCrc != entry.ContentCrc)
        return "the check value of its index entry is not that of its content";
    if (version == kCurrentArchiveVersion && trailer.PushTime != entry.PushTime)
        return "its content trailer and index entry disagree";
    return nullptr;
}

void LogEntryMismatch(const IndexEntry& entry, const char* what)
{
    DV_LOG(DraveneCommon::LogError,
           "%s ERROR: Archive::GetItemDataStream - Item [%u, CollectionID = %llu] of archive [%llx] is not read: %s.\n",
           entry.Address.ItemID, static_cast<unsigned long long>(entry.CollectionID),
           static_cast<unsigned long long>(entry.Address.ArchiveID), what);
}

}  // namespace

bool ReadReferences(DVDataReadable& file, uint16_t version, const IndexEntry& entry, PropertyMap* properties,
                    uint64_t* headerOffset)
{
    const uint64_t fileSize = file.GetSize_UnLocked();
    uint64_t at = entry.ChainHead;
    for (;;) {
        BlockPrefix prefix;
        if (!SeekTo(file, at) || !ReadExact(file, &prefix, sizeof(prefix)))
            return LogBrokenChain();
        if (prefix.Type == ContentHeaderBlock) {
            if (headerOffset != nullptr)
                *headerOffset = at;
            return true;
        }
        if (prefix.Type != ContentReferenceBlock)
            return LogBrokenChain();
        uint64_t previous = 0;
        if (version == 1) {
            LegacyContentReference reference;
            reference.Prefix = prefix;
            if (uint64_t(prefix.LengthWords) * 4 != sizeof(reference) ||
                !ReadExact(file, reinterpret_cast<uint8_t*>(&reference) + sizeof(prefix), sizeof(reference) - sizeof(prefix)) ||
                !BlockIsIntact(&reference, ContentReferenceBlock, sizeof(reference)) ||
                reference.ItemID != entry.Address.ItemID)
                return LogCorruptReference(entry);
            if (properties != nullptr && properties->find(reference.Tag) == properties->end())
                (*properties)[reference.Tag] =
                    std::make_shared<std::vector<uint8_t>>(reference.Value, reference.Value + sizeof(reference.Value));
            previous = reference.PreviousLink;
        } else {
            ContentReference reference;
            reference.Prefix = prefix;
            if (uint64_t(prefix.LengthWords) * 4 != sizeof(reference) ||
                !ReadExact(file, reinterpret_cast<uint8_t*>(&reference) + sizeof(prefix), sizeof(reference) - sizeof(prefix)) ||
                !BlockIsIntact(&reference, ContentReferenceBlock, sizeof(reference)) ||
                reference.ItemID != entry.Address.ItemID)
                return LogCorruptReference(entry);
            // The value's length is the file's word: it must fit in what follows the block.
            if (reference.DataLength > fileSize - std::min(fileSize, at + sizeof(reference)))
                return LogCorruptReference(entry);
            if (properties != nullptr && reference.DataLength > 0 &&
                properties->find(reference.Tag) == properties->end()) {
                auto value = std::make_shared<std::vector<uint8_t>>(reference.DataLength);
                // The value's own CRC covers it as the block's covers the block: a value damaged
                // in the file is an error of its item, never a value.
                if (!ReadExact(file, value->data(), value->size()) ||
                    DataCrc(value->data(), value->size()) != reference.DataCrc)
                    return LogCorruptReference(entry);
                (*properties)[reference.Tag] = std::move(value);
            }
            previous = reference.PreviousLink;
        }
        // Every link points towards the start of the file; one that does not would loop.
        if (previous >= at)
            return LogCorruptReference(entry);
        at = previous;
    }
}

uint64_t Archive::GetItemCount() const
{
    std::lock_guard<std::mutex> hold(indexLock_);
    return index_.size();
}

IndexEntry Archive::GetEntry(uint32_t n) const
{
    std::lock_guard<std::mutex> hold(indexLock_);
    return index_.at(n);
}

bool Archive::CopyEntry(uint32_t n, IndexEntry& entry) const
{
    std::lock_guard<std::mutex> hold(indexLock_);
    if (n >= index_.size())
        return false;
    entry = index_[n];
    return true;
}

void Archive::CopyEntries(std::vector<IndexEntry>& entries) const
{
    std::lock_guard<std::mutex> hold(indexLock_);
    entries.assign(index_.begin(), index_.end());
}

std::shared_ptr<ArchiveItem> Archive::GetItem(uint32_t n)
{
    IndexEntry entry;
    if (!CopyEntry(n, entry))
        return nullptr;
    return std::make_shared<ArchiveItem>(shared_from_this(), entry);
}

std::shared_ptr<ArchiveItem> Archive::GetItemByAddress(const ArchiveItemAddress& address)
{
    IndexEntry entry;
    {
        std::lock_guard<std::mutex> hold(indexLock_);
        if (locked_) {
            auto found = std::find_if(index_.begin(), index_.end(),
                                      [&address](const IndexEntry& entry) { return entry.Address == address; });
            if (found == index_.end())
                return nullptr;
            entry = *found;
        } else {
            // Position ItemID holds item ItemID, but the caller's address may name another
            // archive or kind: only the very item is handed out.
            if (address.ItemID >= index_.size() || !(index_[address.ItemID].Address == address))
                return nullptr;
            entry = index_[address.ItemID];
        }
    }
    return std::make_shared<ArchiveItem>(shared_from_this(), entry);
}

bool Archive::ReadItemReference(uint32_t n, PropertyMap& properties)
{
    IndexEntry entry;
    if (!CopyEntry(n, entry))
        return false;
    return ReadEntryReferences(entry, properties);
}

bool Archive::ReadEntryReferences(const IndexEntry& entry, PropertyMap& properties)
{
    auto file = LockDataStream(stream_);
    uint64_t headerOffset = 0;
    if (!ReadReferences(*file, header_.Version, entry, &properties, &headerOffset))
        return false;
    // A chain that ends at another item's header holds that item's properties.
    if (headerOffset == entry.HeaderOffset)
        return true;
    properties.clear();
    return LogCorruptReference(entry);
}

std::shared_ptr<DVDataStreamIn> Archive::GetItemDataStream(uint32_t n)
{
    IndexEntry entry;
    if (!CopyEntry(n, entry))
        return nullptr;
    return GetEntryDataStream(entry);
}

std::shared_ptr<DVDataStreamIn> Archive::GetEntryDataStream(const IndexEntry& entry)
{
    const uint64_t headerSize = ContentHeaderSize(header_.Version);
    // The trailer lies behind the stored bytes; an entry whose length runs past any file is
    // refused before it sizes a read.
    if (entry.DataLength > UINT64_MAX - entry.HeaderOffset - headerSize - sizeof(ContentTrailer))
        return nullptr;
    const uint64_t trailerAt = entry.HeaderOffset + headerSize + entry.DataLength;
    try {
        ContentHeader header;
        ContentTrailer trailer;
        std::shared_ptr<DVDataReadable> window;
        if (entry.DataLength <= kWholeReadLimit) {
            // A small record is read in one go, header, stored bytes and trailer, instead of a
            // read for each: folder records and most properties are small.
            auto bytes = std::make_shared<std::vector<uint8_t>>(headerSize + entry.DataLength + sizeof(trailer));
            {
                auto file = LockDataStream(stream_);
                if (!SeekTo(*file, entry.HeaderOffset) || !ReadExact(*file, bytes->data(), bytes->size()))
                    return nullptr;
            }
            std::memcpy(&header, bytes->data(), headerSize);
            if (!BlockIsIntact(&header, ContentHeaderBlock, headerSize))
                return nullptr;
            std::memcpy(&trailer, bytes->data() + bytes->size() - sizeof(trailer), sizeof(trailer));
            if (const char* mismatch = EntryMismatch(entry, header, trailer, header_.Version)) {
                LogEntryMismatch(entry, mismatch);
                return nullptr;
            }
            bytes->resize(bytes->size() - sizeof(trailer));
            bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(headerSize));
            window = std::make_shared<DVByteVectorData>(std::move(bytes));
        } else {
            {
                auto file = LockDataStream(stream_);
                if (!SeekTo(*file, entry.HeaderOffset) || !ReadExact(*file, &header, headerSize) ||
                    !BlockIsIntact(&header, ContentHeaderBlock, headerSize))
                    return nullptr;
                // Compared before the content is decoded: a wrong entry hands out nothing.
                if (!SeekTo(*file, trailerAt) || !ReadExact(*file, &trailer, sizeof(trailer)))
                    trailer = ContentTrailer();
            }
            if (const char* mismatch = EntryMismatch(entry, header, trailer, header_.Version)) {
                LogEntryMismatch(entry, mismatch);
                return nullptr;
            }
            // The filters lock the file through the window whenever their reader locks them.
            window = std::make_shared<DVSubDataReadable>(stream_, entry.HeaderOffset + headerSize, entry.DataLength);
        }
        ItemDecoder decoder = MakeItemDecoder(window, archiveKey_, header.Compression, header.UncompressedSize);
        return std::make_shared<CheckedContentStream>(decoder.stream, entry.ContentCrc, header.UncompressedSize);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Archive::GetItemDataStream - Failed to read item data stream from archive. %s\n",
               error.what());
        return nullptr;
    }
}

}  // namespace ArchivedStorage
