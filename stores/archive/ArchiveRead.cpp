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
    return ReadReferences(*file, header_.Version, entry, &properties, nullptr);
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
    try {
        ContentHeader header;
        std::shared_ptr<DVDataReadable> window;
        if (entry.DataLength <= kWholeReadLimit) {
            // A small record is read in one go, header and stored bytes, instead of a read for the
            // header and more for the content window: folder records and most properties are small.
            auto bytes = std::make_shared<std::vector<uint8_t>>(headerSize + entry.DataLength);
            {
                auto file = LockDataStream(stream_);
                if (!SeekTo(*file, entry.HeaderOffset) || !ReadExact(*file, bytes->data(), bytes->size()))
                    return nullptr;
            }
            std::memcpy(&header, bytes->data(), headerSize);
            if (!BlockIsIntact(&header, ContentHeaderBlock, headerSize))
                return nullptr;
            bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(headerSize));
            window = std::make_shared<DVByteVectorData>(std::move(bytes));
        } else {
            {
                auto file = LockDataStream(stream_);
                if (!SeekTo(*file, entry.HeaderOffset) || !ReadExact(*file, &header, headerSize) ||
                    !BlockIsIntact(&header, ContentHeaderBlock, headerSize))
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
