// What a collection's archives can no longer give back. The index of every archive is read and
// checked when the archive opens (a file cut short or damaged has its index rebuilt from its
// blocks), so comparing the rows with the indexes finds every item whose archive lost it without
// decoding any content: one opening per archive, which the stores' caches keep for the reads that
// follow. Only the items a read found failing are read again, whole.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <ranges>
#include <tuple>

#include "assets/StorageLocation.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/StoreHelper.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;

namespace {

constexpr char kArchiveGone[] = "its archive file is missing or cannot be read";
constexpr char kArchiveEndsBefore[] = "its archive file ends before it";
constexpr char kArchiveDamagedThere[] = "its archive file is damaged where it lay";
constexpr char kAnotherItemThere[] = "its archive file holds another item in its place";

}  // namespace

void ArchiveCollectionStore::NoteUnreadableItem(uint64_t itemId)
{
    if (itemId == 0)
        return;
    std::lock_guard<std::mutex> hold(unreadableLock);
    unreadableItems.insert(itemId);
}

std::shared_ptr<Archive> ArchiveCollectionStore::OpenRecordArchive(const ItemRecord& record, bool& reachable,
                                                                   std::u16string* locationName)
{
    reachable = true;
    const uint16_t itemType = record.ItemUUID.ItemType;
    const uint64_t archiveId = record.ItemUUID.ArchiveID;
    std::shared_ptr<StorageLocation> location = storageLocation;
    std::shared_ptr<Archive> archive;
    if (record.LocationID == kCacheLocationID) {
        archive = ArchiveStore::OpenArchive(itemType, archiveId);
    } else if (record.LocationID == kTempLocationID) {
        archive = OpenTempArchive(itemType, archiveId, false);
    } else if (auto member = record.LocationID.size() > 2 ? MemberForRecord(record) : nullptr) {
        location = member->GetStorageLocation();
        archive = member->OpenArchive(itemType, archiveId);
    } else {
        // A location the collection does not have (logged by the look-up): nothing is known.
        reachable = false;
        return nullptr;
    }
    if (locationName && location)
        *locationName = StorageLocationDisplayName(location->GetPath());
    // An archive that does not open on a location whose folder is not there now says nothing of
    // the archive: the location is away (a drive unplugged, a server not answering).
    if (!archive && StoreHelper::CheckFileExists(location, "", true) != 1)
        reachable = false;
    return archive;
}

std::string ArchiveCollectionStore::ReadFailure(const ItemRecord& record, bool& reachable, std::u16string& locationName)
{
    if (!OpenRecordArchive(record, reachable, &locationName))
        return reachable ? kArchiveGone : "";
    auto item = GetItemInternal(record);
    if (!item || !item->HasData())
        return "it fails its check";
    try {
        auto content = LockDataStream(item->GetDataStream());
        uint8_t piece[8192];
        while (content->Read_UnLocked(piece, sizeof(piece)) > 0) {
        }
    } catch (const std::exception&) {
        return "its content fails its check";
    }
    if (!item->PropertiesIntact())
        return "its properties fail their check";
    return {};
}

void ArchiveCollectionStore::RetireOutArchive(const ItemRecord& record)
{
    if (record.LocationID.size() <= 2)
        return;
    auto member = MemberForRecord(record);
    if (member && member->GetOutArchiveID(record.ItemUUID.ItemType) == record.ItemUUID.ArchiveID)
        member->AllocateArchiveID(record.ItemUUID.ItemType);
}

bool ArchiveCollectionStore::FindLostItems(std::vector<LostItem>& lost, uint64_t& unjudged)
{
    lost.clear();
    unjudged = 0;
    std::set<uint64_t> noted;
    {
        std::lock_guard<std::mutex> hold(unreadableLock);
        noted.swap(unreadableItems);
    }
    // Every row, then in runs of the archive that holds their items: (location, type, archive id).
    // Rows come in ItemID order, which is the order of pushing: an archive's rows mostly follow
    // one another, and one that comes in more runs is looked at once per run.
    std::vector<ItemRecord> rows;
    {
        auto statement = Statement("SELECT `ItemID`, `ItemType`, `ItemHash`, `LocationID`, `ItemUUID` FROM "
                                   "`ArchiveCollectionStore.ItemRecords`;");
        if (!statement)
            return false;
        int step;
        while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
            sqlite3_stmt* row = statement.get();
            ItemRecord record;
            record.ItemID = static_cast<uint64_t>(sqlite3_column_int64(row, 0));
            record.ItemType = static_cast<uint32_t>(sqlite3_column_int64(row, 1));
            record.ItemHash = static_cast<uint32_t>(sqlite3_column_int64(row, 2));
            if (const auto* location = sqlite3_column_text(row, 3))
                record.LocationID = reinterpret_cast<const char*>(location);
            if (const auto* address = sqlite3_column_text(row, 4))
                ParseAddressText(reinterpret_cast<const char*>(address), record.ItemUUID);
            rows.push_back(std::move(record));
        }
        if (step != SQLITE_DONE)
            return false;
    }
    const auto archiveOf = [](const ItemRecord& record) {
        return std::tie(record.LocationID, record.ItemUUID.ItemType, record.ItemUUID.ArchiveID);
    };
    std::u16string locationName;
    const auto loseItem = [&](const ItemRecord& record, const char* reason) {
        lost.push_back({record.ItemID, record.ItemType, reason, locationName});
        noted.erase(record.ItemID);
    };
    std::vector<IndexEntry> entries;
    for (auto first = rows.begin(); first != rows.end();) {
        auto end = std::find_if(first, rows.end(), [&](const ItemRecord& r) { return archiveOf(r) != archiveOf(*first); });
        const auto records = std::ranges::subrange(first, end);
        first = end;
        if (closeRequested.load())
            return false;
        bool reachable = true;
        auto archive = OpenRecordArchive(records.front(), reachable, &locationName);
        if (!reachable) {
            unjudged += records.size();
            continue;
        }
        const size_t before = lost.size();
        if (!archive) {
            for (const auto& record : records)
                loseItem(record, kArchiveGone);
            RetireOutArchive(records.front());
            continue;
        }
        archive->CopyEntries(entries);
        // A rebuilt index holds what the scan could read, each item at its own number or, in a
        // locked archive, wherever the scan found it.
        std::map<ArchiveItemAddress, const IndexEntry*, AddressBytesLess> found;
        if (archive->IsLocked())
            for (const IndexEntry& entry : entries)
                found.emplace(entry.Address, &entry);
        for (const auto& record : records) {
            const IndexEntry* entry = nullptr;
            if (archive->IsLocked()) {
                if (auto at = found.find(record.ItemUUID); at != found.end())
                    entry = at->second;
            } else if (record.ItemUUID.ItemID < entries.size() && entries[record.ItemUUID.ItemID].Address == record.ItemUUID) {
                entry = &entries[record.ItemUUID.ItemID];
            }
            if (!entry)
                loseItem(record, record.ItemUUID.ItemID >= entries.size() ? kArchiveEndsBefore : kArchiveDamagedThere);
            else if (!EntryMatchesRecord(*entry, record))
                loseItem(record, kAnotherItemThere);
        }
        if (lost.size() > before)
            RetireOutArchive(records.front());
    }
    // What a read found failing is read again, whole: a location that was away then may be back.
    for (uint64_t itemId : noted) {
        ItemRecord record;
        if (!SelectItemRecord(itemId, record) || record.ItemID != itemId)
            continue;
        bool reachable = true;
        const std::string why = ReadFailure(record, reachable, locationName);
        if (!reachable)
            ++unjudged;
        else if (!why.empty()) {
            lost.push_back({record.ItemID, record.ItemType, why, locationName});
            RetireOutArchive(record);
        }
        // Asked again next time, as every row is, until it reads or its row names another copy.
        if (!reachable || !why.empty())
            NoteUnreadableItem(itemId);
    }
    std::sort(lost.begin(), lost.end(), [](const LostItem& a, const LostItem& b) { return a.itemId < b.itemId; });
    return true;
}

}  // namespace DraveneMIMEEngineCommon
